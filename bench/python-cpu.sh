#!/usr/bin/env bash
# What taking frames in Python costs against C++, per frame, on the virtual sensor at
# 640 x 480 and 30 frames a second: process CPU (user + system) of a Python loop that
# waits for each frame set and reads depth.mean(), against the C++ depthview-frame-reader
# example, which waits for each and reads the centre's depth. The goal: Python within
# 1.2 times the example's CPU (the arrays share the frame set's memory, so what Python
# adds is the loop and the mean, no copy).
#   bench/python-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-10}
[ -f "$build/python/depthview/__init__.py" ] || { echo "python-cpu: the Python module is not built in $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export OPEN_NI_INSTALL_PATH=$build/openni PYTHONPATH=$build/python
source "$(dirname "$0")/lib/process-cpu.sh"
# CPU milliseconds of process $1 over $seconds, after two seconds to settle (Python's
# start-up and OpenNI's are not what is measured).
measure() { cpu_ms_over "$1" "$seconds" 2; }
config=$work/config-640.xml
sed 's/xRes="320" yRes="240"/xRes="640" yRes="480"/g' "$build/bin/data/OpenNIGrabber_config.xml" >"$config"
cat >"$work/loop.py" <<'PY'
import sys
import depthview
with depthview.open(sys.argv[1]) as cam:
    while True:
        frames = cam.wait_for_frames(timeout=5)
        frames.depth.mean()
PY

"$build/bin/depthview-frame-reader" "$config" --frames 100000 >"$work/reader.log" 2>&1 &
reader=$!
cpp=$(measure "$reader")
kill "$reader"; wait "$reader" 2>/dev/null || true
/usr/bin/python3 "$work/loop.py" "$config" >"$work/python.log" 2>&1 &
loop=$!
python=$(measure "$loop")
kill "$loop"; wait "$loop" 2>/dev/null || true

printf "%-38s %10s %14s\n" "640x480, 30 frames a second" "CPU ms/s" "ms per frame"
per_frame() { awk -v ms="$1" -v s="$seconds" 'BEGIN { printf "%.2f", ms / s / 30 }'; }
printf "%-38s %10s %14s\n" "C++ (depthview-frame-reader)" $((cpp / seconds)) "$(per_frame "$cpp")"
printf "%-38s %10s %14s\n" "Python (wait_for_frames, depth.mean())" $((python / seconds)) "$(per_frame "$python")"
awk -v p="$python" -v c="$cpp" 'BEGIN { printf "Python / C++: %.2f (goal: at most 1.20)\n", p / c }'
