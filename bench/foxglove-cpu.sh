#!/usr/bin/env bash
# What Foxglove's outputs cost, per frame, on the virtual sensor at 640 x 480 and 30 frames
# a second: process CPU (user + system) of the headless viewer
#  - serving the browser view to one client (its /stream), against serving Foxglove to
#    one client subscribed to depth and colour, and to two and four such clients;
#  - recording ONI (compressed, the default) against recording MCAP (zstd), with each
#    file's size per minute.
# The clients are the tests' (npm's ws, and @foxglove/ws-protocol): install them with
# scripts/install-deps.sh --tests.
#   bench/foxglove-cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
peer=$root/tests/foxglove
[ -x "$build/bin/depthview" ] || { echo "foxglove-cpu: $build/bin/depthview is not built" >&2; exit 1; }
[ -d "$peer/node_modules/@foxglove/ws-protocol" ] || { echo "foxglove-cpu: install the tests' npm packages first" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export OPEN_NI_INSTALL_PATH=$build/openni
source "$(dirname "$0")/lib/process-cpu.sh"
cfg=$work/config.xml
sed 's/xRes="320" yRes="240"/xRes="640" yRes="480"/g' "$build/bin/data/OpenNIGrabber_config.xml" >"$cfg"

measure() { cpu_ms_over "$1" "$seconds" 2; }  # PID: CPU ms over $seconds
port_of() {  # LOG PATTERN: the port the viewer said it serves on
  for _ in $(seq 200); do
    p=$(grep "$2" "$1" | sed -n 's|.*127\.0\.0\.1:\([0-9][0-9]*\)/.*|\1|p' | head -1)
    [ -n "$p" ] && { echo "$p"; return; }
    sleep 0.05
  done
}
row() {  # NAME MS
  printf "%-44s %10s %14s\n" "$1" $(( $2 / seconds )) "$(awk -v ms="$2" -v s="$seconds" 'BEGIN { printf "%.2f", ms / s / 30 }')"
}

printf "%-44s %10s %14s\n" "640x480, 30 fps" "CPU ms/s" "ms per frame"
"$build/bin/depthview" --serve 127.0.0.1:0 "$cfg" >"$work/serve.log" 2>&1 &
viewer=$!
port=$(port_of "$work/serve.log" "serving on http")
(cd "$peer" && node -e '
  const WebSocket = require("ws");
  const ws = new WebSocket(process.argv[1]);
  ws.on("message", () => {});
  setTimeout(() => process.exit(0), Number(process.argv[2]) * 1000);
' "ws://127.0.0.1:$port/stream" $((seconds + 4))) &
row "browser view, one client" "$(measure "$viewer")"
kill -TERM "$viewer"; wait "$viewer" 2>/dev/null || true

for clients in 1 2 4; do
  "$build/bin/depthview" --foxglove 127.0.0.1:0 "$cfg" >"$work/foxglove.log" 2>&1 &
  viewer=$!
  port=$(port_of "$work/foxglove.log" "serving Foxglove on ws")
  for _ in $(seq "$clients"); do
    node "$peer/client.js" "ws://127.0.0.1:$port/" $((seconds + 4)) /camera/depth/image_raw /camera/rgb/image_raw keep >/dev/null &
  done
  row "Foxglove, $clients client(s) on depth + colour" "$(measure "$viewer")"
  kill -TERM "$viewer"; wait "$viewer" 2>/dev/null || true
  wait
done

for kind in oni mcap; do
  rm -f "$work/take.$kind"
  "$build/bin/depthview" --record "$work/take.$kind" --seconds $((seconds + 2)) "$cfg" >"$work/record.log" 2>&1 &
  viewer=$!
  ms=$(measure "$viewer")
  wait "$viewer" || true
  size=$(stat -c %s "$work/take.$kind")
  frames=$(sed -n 's/.*wrote \([0-9]*\) depth frames.*/\1/p' "$work/record.log")
  row "recording $kind ($(awk -v b="$size" -v s="$((seconds + 2))" 'BEGIN { printf "%.0f MB a minute", b / s * 60 / 1e6 }'), $frames depth frames)" "$ms"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
