#!/usr/bin/env bash
# depthview against OpenNI's own NiViewer on the same recording under the same X server
# (Xvfb, Mesa's software renderer), alternating, ROUNDS times for each size:
#   bench/compare-niviewer.sh [ROUNDS=5] [SECONDS=8]
# For each run: the process's CPU seconds and the X server's over a window of SECONDS
# (after two seconds of start-up), and the process's peak resident memory. Both players
# play the recording at its recorded 30 frames a second and show every frame, so the
# sensor frames shown in the window are 30 x SECONDS for each. Prints the median and
# the range over the rounds of the ratios depthview / NiViewer. Needs a build
# (bash scripts/build.sh) and Xvfb, NiViewer and bc installed.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
seconds=${2:-8}
for tool in Xvfb NiViewer bc; do
  command -v "$tool" >/dev/null || { echo "compare-niviewer: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
server=""
cleanup() { [ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
display=:$((70 + $$ % 50))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
for i in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display
ticks=$(getconf CLK_TCK)
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# run NAME COMMAND... : prints "process_cpu x_cpu peak_kb"
run() {
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  local p0 x0 p1 x1 peak
  p0=$(cpu_of "$pid"); x0=$(cpu_of "$server")
  sleep "$seconds"
  p1=$(cpu_of "$pid"); x1=$(cpu_of "$server")
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(echo "scale=4; ($p1 - $p0) / $ticks" | bc) $(echo "scale=4; ($x1 - $x0) / $ticks" | bc) $peak"
}

summary() {  # label values... : median and range
  local label=$1; shift
  sorted=$(printf '%s\n' "$@" | sort -g)
  n=$#
  median=$(echo "$sorted" | sed -n "$(( (n + 1) / 2 ))p")
  printf '  %-44s median %6.3f   range %6.3f .. %6.3f\n' "$label" "$median" "$(echo "$sorted" | head -1)" "$(echo "$sorted" | tail -1)"
}

echo "compare-niviewer: $rounds rounds of $seconds s each, load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for size in 320x240 640x480; do
  recording=$work/scene-$size.oni
  build/bin/oni_writer fixture "$recording" --depth "$size" --image "$size" --frames 90 \
    --depth-values 800,1500,2500,4000,6000,0 >/dev/null
  frames=$(( 30 * seconds ))
  cpu=(); with_x=(); memory=(); ours_ms=(); theirs_ms=()
  for round in $(seq "$rounds"); do
    if (( round % 2 )); then
      read -r dp dx dm < <(run build/bin/depthview "$recording")
      read -r np nx nm < <(run NiViewer "$recording")
    else
      read -r np nx nm < <(run NiViewer "$recording")
      read -r dp dx dm < <(run build/bin/depthview "$recording")
    fi
    cpu+=("$(echo "scale=4; $dp / $np" | bc)")
    with_x+=("$(echo "scale=4; ($dp + $dx) / ($np + $nx)" | bc)")
    memory+=("$(echo "scale=4; $dm / $nm" | bc)")
    ours_ms+=("$(echo "scale=3; 1000 * $dp / $frames" | bc)")
    theirs_ms+=("$(echo "scale=3; 1000 * $np / $frames" | bc)")
  done
  echo "$size, depth and colour at 30 fps:"
  summary "depthview CPU ms per shown sensor frame" "${ours_ms[@]}"
  summary "NiViewer CPU ms per shown sensor frame" "${theirs_ms[@]}"
  summary "ratio: process CPU per shown frame" "${cpu[@]}"
  summary "ratio: the same including the X server" "${with_x[@]}"
  summary "ratio: peak resident memory" "${memory[@]}"
done
echo "compare-niviewer: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
