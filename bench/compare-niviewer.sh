#!/usr/bin/env bash
# depthview against OpenNI's own NiViewer on the same recording under the same X server
# (Xvfb, Mesa's software renderer), alternating, ROUNDS times for each size:
#   bench/compare-niviewer.sh [ROUNDS=5] [SECONDS=8]
# For each run, over a window of SECONDS after two seconds of start-up: the process's CPU
# seconds and the X server's, the process's peak resident memory, and what it showed,
# counted the same way for both by bench/ShownFrames.c preloaded into it: the buffer
# swaps, and the recorded depth frames that reached the screen (swaps after which a newer
# depth frame had been read from OpenNI). NiViewer slows down rather than skipping, so
# each program's CPU is divided by the frames it showed itself. Prints, per size, each
# program's shown frames a second, swaps per shown frame and CPU per shown frame, and
# the median and range over the rounds of the ratios depthview / NiViewer. Needs a build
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

counter=$PWD/build/bin/shown_frames.so
[ -f "$counter" ] || { echo "compare-niviewer: $counter is missing: build first (bash scripts/build.sh)" >&2; exit 1; }
counts_of() { od -An -tu8 "$work/counts"; }  # swaps shown

# run COMMAND... : prints "process_cpu x_cpu peak_kb swaps shown"
run() {
  rm -f "$work/counts"
  SHOWN_FRAMES_FILE=$work/counts LD_PRELOAD=$counter "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  local p0 x0 p1 x1 peak s0 f0 s1 f1
  p0=$(cpu_of "$pid"); x0=$(cpu_of "$server"); read -r s0 f0 < <(counts_of)
  sleep "$seconds"
  p1=$(cpu_of "$pid"); x1=$(cpu_of "$server"); read -r s1 f1 < <(counts_of)
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(echo "scale=4; ($p1 - $p0) / $ticks" | bc) $(echo "scale=4; ($x1 - $x0) / $ticks" | bc) $peak" \
       "$((s1 - s0)) $((f1 - f0))"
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
  build/bin/depthview-fixture-writer fixture "$recording" --depth "$size" --image "$size" --frames 90 \
    --depth-values 800,1500,2500,4000,6000,0 >/dev/null
  cpu=(); with_x=(); memory=(); ours_ms=(); theirs_ms=(); ours_shown=(); theirs_shown=(); ours_swaps=(); theirs_swaps=()
  for round in $(seq "$rounds"); do
    if (( round % 2 )); then
      read -r dp dx dm ds df < <(run build/bin/depthview "$recording")
      read -r np nx nm ns nf < <(run NiViewer "$recording")
    else
      read -r np nx nm ns nf < <(run NiViewer "$recording")
      read -r dp dx dm ds df < <(run build/bin/depthview "$recording")
    fi
    if (( df == 0 || nf == 0 )); then
      echo "compare-niviewer: round $round at $size: a program showed no frame (depthview $df, NiViewer $nf); left out" >&2
      continue
    fi
    # CPU per frame each showed itself, as ratios.
    cpu+=("$(echo "scale=4; ($dp / $df) / ($np / $nf)" | bc)")
    with_x+=("$(echo "scale=4; (($dp + $dx) / $df) / (($np + $nx) / $nf)" | bc)")
    memory+=("$(echo "scale=4; $dm / $nm" | bc)")
    ours_ms+=("$(echo "scale=3; 1000 * $dp / $df" | bc)")
    theirs_ms+=("$(echo "scale=3; 1000 * $np / $nf" | bc)")
    ours_shown+=("$(echo "scale=2; $df / $seconds" | bc)")
    theirs_shown+=("$(echo "scale=2; $nf / $seconds" | bc)")
    ours_swaps+=("$(echo "scale=3; $ds / $df" | bc)")
    theirs_swaps+=("$(echo "scale=3; $ns / $nf" | bc)")
  done
  (( ${#cpu[@]} > 0 )) || { echo "compare-niviewer: no round at $size counted" >&2; exit 1; }
  echo "$size, depth and colour recorded at 30 fps (${#cpu[@]} rounds):"
  summary "depthview recorded frames shown a second" "${ours_shown[@]}"
  summary "NiViewer recorded frames shown a second" "${theirs_shown[@]}"
  summary "depthview swaps per shown frame" "${ours_swaps[@]}"
  summary "NiViewer swaps per shown frame" "${theirs_swaps[@]}"
  summary "depthview CPU ms per shown frame" "${ours_ms[@]}"
  summary "NiViewer CPU ms per shown frame" "${theirs_ms[@]}"
  summary "ratio: process CPU per shown frame" "${cpu[@]}"
  summary "ratio: the same including the X server" "${with_x[@]}"
  summary "ratio: peak resident memory" "${memory[@]}"
done
echo "compare-niviewer: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
