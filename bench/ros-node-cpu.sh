#!/usr/bin/env bash
# What the ROS nodes cost a frame, side by side in one run, on the virtual sensor at 30
# frames a second, at 320 x 240 and 640 x 480:
#   - capture alone: capture_cost, the library reading frame sets as the nodes do;
#   - floor: ros_floor_publisher, a plain roscpp publisher of the same messages with no
#     capture behind it;
#   - depthview_ros with the same topics subscribed: images (depth and colour), then
#     points alone, then all (images, points, compressedDepth and compressed colour);
#   - depthview_ros2 (ROS 2 on DDS) with its images, read by the tests' Cyclone DDS reader.
# CPU is the process's user + system time over the window, divided by the depth frames
# (or points) subscriber received in that window; "faults" is its minor page faults a
# frame. Ratios: the node against floor + capture for the same topics, and the node's
# points (points alone, less the capture) against the floor's points alone.
#   bench/ros-node-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-10}
for program in bin/depthview_ros bin/ros_floor_publisher bin/ros_topic_counter bin/capture_cost; do
  [ -x "$build/$program" ] || { echo "ros-node-cpu: $build/$program is not built" >&2; exit 1; }
done
work=$(mktemp -d)
core=
trap '[ -z "$core" ] || kill -INT "$core" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export OPEN_NI_INSTALL_PATH=$build/openni ROS_HOME=$work ROS_HOSTNAME=127.0.0.1
# A master of this run's own, on a free port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export ROS_MASTER_URI=http://127.0.0.1:$port
roscore -p "$port" >"$work/roscore.log" 2>&1 &
core=$!
for _ in $(seq 100); do rostopic list >/dev/null 2>&1 && break; sleep 0.2; done
source "$(dirname "$0")/lib/process-cpu.sh"

warmup=2
minor_faults() { awk '{ print $10 }' "/proc/$1/stat"; }
config() {  # WIDTH HEIGHT: the shipped configuration at that size
  sed "s/xRes=\"320\" yRes=\"240\"/xRes=\"$1\" yRes=\"$2\"/g" "$build/bin/data/OpenNIGrabber_config.xml" >"$work/config-$1.xml"
  echo "$work/config-$1.xml"
}
topics_for() {  # images | points | all
  [ "$1" = points ] || echo camera/depth/image_raw camera/rgb/image_raw
  [ "$1" = images ] || echo camera/depth/points
  [ "$1" != all ] || echo camera/depth/image_raw/compressedDepth camera/rgb/image_raw/compressed
}
# Runs the publisher already started as $1 under namespace $2 with the topics of set $3
# subscribed; prints "CPU-ms-per-frame faults-per-frame frames".
measure_ros1() {
  local pid=$1 ns=$2 set=$3 names=()
  for topic in $(topics_for "$set"); do names+=("/$ns/$topic"); done
  "$build/bin/ros_topic_counter" "$warmup" "$seconds" "${names[@]}" >"$work/counts" 2>/dev/null &
  local counter=$!
  sleep "$warmup"
  local before after faults
  before=$(cpu_ticks "$pid")
  faults=$(minor_faults "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  faults=$(( $(minor_faults "$pid") - faults ))
  wait "$counter" || true
  local frames counted=/$ns/camera/depth/image_raw
  [ "$set" != points ] || counted=/$ns/camera/depth/points
  frames=$(awk -v t="$counted" '$1 == t { print $2 }' "$work/counts")
  awk -v ms=$(( (after - before) * 1000 / ticks )) -v f="${frames:-0}" -v faults="$faults" \
    'BEGIN { if (f == 0) print "0 0 0"; else printf "%.2f %.0f %d\n", ms / f, faults / f, f }'
}
# Starts COMMAND..., lets it settle, measures it under namespace NS with topic set SET
# (measure_ros1's line), and stops it.
run_ros1() {  # NS SET COMMAND...
  local ns=$1 set=$2
  shift 2
  "$@" >"$work/$ns.log" 2>&1 &
  local pid=$!
  sleep 2
  measure_ros1 "$pid" "$ns" "$set"
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
row() {  # SIZE PROGRAM MS FAULTS FRAMES [NOTE]
  printf "%-9s %-34s %9s %8s %7s  %s\n" "$1" "$2" "$3" "$4" "$5" "${6:-}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }

row size program "ms/frame" faults frames
for size in "320 240" "640 480"; do
  set -- $size
  name=$1x$2
  cfg=$(config "$1" "$2")
  capture=$("$build/bin/capture_cost" "$cfg" "$seconds" 2>/dev/null | awk '/^whole process/ { print $(NF-3) }')
  row "$name" "capture alone (capture_cost)" "${capture:-0}" - -
  declare -A floor node
  for set in images points all; do
    read -r ms faults frames < <(run_ros1 floor "$set" "$build/bin/ros_floor_publisher" "$1" "$2" __ns:=floor)
    floor[$set]=$ms
    row "$name" "floor publisher, $set" "$ms" "$faults" "$frames"
    read -r ms faults frames < <(run_ros1 bench "$set" "$build/bin/depthview_ros" __ns:=bench "_config:=$cfg")
    node[$set]=$ms
    row "$name" "depthview_ros, $set" "$ms" "$faults" "$frames" \
      "($(ratio "$ms" "$(sum "${floor[$set]}" "${capture:-0}")") x floor + capture)"
  done
  row "$name" "depthview_ros's points, less capture" "$(less "${node[points]}" "${capture:-0}")" - - \
    "($(ratio "$(less "${node[points]}" "${capture:-0}")" "${floor[points]}") x the floor's points)"
  reader=$build/tests/bin/depthview-dds-reader
  [ -x "$build/bin/depthview_ros2" ] && [ -x "$reader" ] || continue
  "$build/bin/depthview_ros2" --ros-args -r __ns:=/bench -p "config:=$cfg" >"$work/node2.log" 2>&1 &
  pid=$!
  sleep 2
  "$reader" --count rt/bench/camera/depth/image_raw "$seconds" >"$work/received" 2>/dev/null &
  depth_reader=$!
  "$reader" --count rt/bench/camera/rgb/image_raw "$seconds" >/dev/null 2>&1 &
  colour_reader=$!
  # The readers' window starts at their first image: the same stretch, a moment later.
  sleep 1
  before=$(cpu_ticks "$pid")
  faults=$(minor_faults "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  faults=$(( $(minor_faults "$pid") - faults ))
  wait "$depth_reader" "$colour_reader" 2>/dev/null || true
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  frames=$(awk '/^received/ { print $2 }' "$work/received")
  read -r ms per_faults < <(awk -v ms=$(( (after - before) * 1000 / ticks )) -v f="${frames:-0}" -v faults="$faults" \
    'BEGIN { if (f == 0) print "0 0"; else printf "%.2f %.0f\n", ms / f, faults / f }')
  row "$name" "depthview_ros2, images" "$ms" "$per_faults" "${frames:-0}" "($(ratio "$ms" "${capture:-0}") x capture)"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
