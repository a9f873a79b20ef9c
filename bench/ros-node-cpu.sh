#!/usr/bin/env bash
# What the ROS nodes cost over the capture alone, per frame, on the virtual sensor at
# 30 frames a second: process CPU (user + system) of depthview_ros (ROS 1) and
# depthview_ros2 (ROS 2 on DDS) with their depth and colour image topics subscribed (and
# then their points too), against depthview-probe (the capture library without a window)
# on the same sensor. At 320 x 240 and 640 x 480. The ROS 2 node's readers are the tests'
# Cyclone DDS reader (build the tests), reliable as ROS 2's default subscribers. "faults"
# is the process's minor page faults a frame.
#   bench/ros-node-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-10}
[ -x "$build/bin/depthview_ros" ] || { echo "ros-node-cpu: $build/bin/depthview_ros is not built" >&2; exit 1; }
work=$(mktemp -d)
core=
trap '[ -z "$core" ] || kill -INT "$core" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export OPEN_NI_INSTALL_PATH=$build/openni ROS_HOME=$work ROS_HOSTNAME=127.0.0.1
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export ROS_MASTER_URI=http://127.0.0.1:$port
roscore -p "$port" >"$work/roscore.log" 2>&1 &
core=$!
for _ in $(seq 100); do rostopic list >/dev/null 2>&1 && break; sleep 0.2; done
source "$(dirname "$0")/lib/process-cpu.sh"

minor_faults() { awk '{ print $10 }' "/proc/$1/stat"; }
# CPU milliseconds of process $1 over $seconds, after a second to settle; its minor page
# faults over the same time go to $work/faults.
measure() {
  sleep 1
  local before after faults
  before=$(cpu_ticks "$1")
  faults=$(minor_faults "$1")
  sleep "$seconds"
  after=$(cpu_ticks "$1")
  echo $(( $(minor_faults "$1") - faults )) >"$work/faults"
  echo $(( (after - before) * 1000 / ticks ))
}
# Page faults a frame (at 30 frames a second) of the last measure.
faults_per_frame() { awk -v f="$(cat "$work/faults")" -v s="$seconds" 'BEGIN { printf "%.0f", f / s / 30 }'; }
config() {  # WIDTH HEIGHT: the shipped configuration at that size
  sed "s/xRes=\"320\" yRes=\"240\"/xRes=\"$1\" yRes=\"$2\"/g" "$build/bin/data/OpenNIGrabber_config.xml" >"$work/config-$1.xml"
  echo "$work/config-$1.xml"
}

printf "%-9s %-28s %10s %14s %8s\n" size program "CPU ms/s" "ms per frame" "faults"
for size in "320 240" "640 480"; do
  set -- $size
  cfg=$(config "$1" "$2")
  "$build/bin/depthview-probe" "$cfg" --seconds $((seconds + 3)) >"$work/probe.log" 2>&1 &
  probe=$!
  ms=$(measure "$probe")
  wait "$probe" || true
  probe_frame=$(awk -v ms="$ms" -v s="$seconds" 'BEGIN { printf "%.2f", ms / s / 30 }')
  printf "%-9s %-28s %10s %14s %8s\n" "$1x$2" "capture alone (depthview-probe)" $((ms / seconds)) "$probe_frame" "$(faults_per_frame)"
  for topics in "images" "images+points"; do
    "$build/bin/depthview_ros" __ns:=bench "_config:=$cfg" >"$work/node.log" 2>&1 &
    node=$!
    sleep 2
    subscribers=()
    rostopic hz /bench/camera/depth/image_raw >/dev/null 2>&1 &
    subscribers+=($!)
    rostopic hz /bench/camera/rgb/image_raw >/dev/null 2>&1 &
    subscribers+=($!)
    if [ "$topics" != "images" ]; then
      rostopic hz /bench/camera/depth/points >/dev/null 2>&1 &
      subscribers+=($!)
    fi
    ms=$(measure "$node")
    kill "${subscribers[@]}" "$node" 2>/dev/null || true
    wait "${subscribers[@]}" "$node" 2>/dev/null || true
    node_frame=$(awk -v ms="$ms" -v s="$seconds" 'BEGIN { printf "%.2f", ms / s / 30 }')
    ratio=$(awk -v a="$node_frame" -v b="$probe_frame" 'BEGIN { printf "%.2f", a / b }')
    printf "%-9s %-28s %10s %14s %8s  (%s x the capture)\n" "$1x$2" "depthview_ros, $topics" $((ms / seconds)) "$node_frame" "$(faults_per_frame)" "$ratio"
  done
  reader=$build/tests/bin/depthview-dds-reader
  [ -x "$build/bin/depthview_ros2" ] && [ -x "$reader" ] || continue
  for topics in "images" "images+points"; do
    "$build/bin/depthview_ros2" --ros-args -r __ns:=/bench -p "config:=$cfg" >"$work/node2.log" 2>&1 &
    node=$!
    sleep 2
    subscribers=()
    for topic in camera/depth/image_raw camera/rgb/image_raw $([ "$topics" = images ] || echo camera/depth/points); do
      "$reader" --count "rt/bench/$topic" $((seconds + 5)) >/dev/null 2>&1 &
      subscribers+=($!)
    done
    ms=$(measure "$node")
    kill "${subscribers[@]}" 2>/dev/null || true
    kill -INT "$node" 2>/dev/null || true
    wait "${subscribers[@]}" "$node" 2>/dev/null || true
    node_frame=$(awk -v ms="$ms" -v s="$seconds" 'BEGIN { printf "%.2f", ms / s / 30 }')
    ratio=$(awk -v a="$node_frame" -v b="$probe_frame" 'BEGIN { printf "%.2f", a / b }')
    printf "%-9s %-28s %10s %14s %8s  (%s x the capture)\n" "$1x$2" "depthview_ros2, $topics" $((ms / seconds)) "$node_frame" "$(faults_per_frame)" "$ratio"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
