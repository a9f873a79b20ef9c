#!/usr/bin/env bash
# A long run of the viewer, watching its memory: the built viewer, offscreen, on the
# virtual sensor (live nodes, 320 x 240 depth and colour at 30 fps), for MINUTES; with
# --record, a headless recording of the sensor instead, running the whole time.
#   bench/soak.sh [MINUTES=10] [--record]
# Prints the resident memory (VmRSS) every 30 seconds, then the growth from the end of
# the first minute to the end, and the frames the viewer drew. Needs a build
# (bash scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
record=${2:-}
viewer=$PWD/build/bin/depthview
[ -x "$viewer" ] || { echo "soak: build first (bash scripts/build.sh)" >&2; exit 1; }
work=$(mktemp -d)
pid=""
cleanup() { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/data"
cp "$viewer" "$work/depthview"
cp data/OpenNIGrabber_config.xml "$work/data/"
cd "$work"
args=()
if [ "$record" = "--record" ]; then
  # Capture and recording run as they do in the window, without one.
  args=(--record soak.oni)
fi
OPEN_NI_INSTALL_PATH=$OLDPWD/build/openni SDL_VIDEODRIVER=offscreen ./depthview "${args[@]}" > console.log 2>&1 &
pid=$!
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
samples=$((minutes * 2))
first=""
echo "seconds rss_kb"
for i in $(seq 0 "$samples"); do
  [ "$i" -eq 0 ] || sleep 30
  kill -0 "$pid" 2>/dev/null || { echo "soak: the viewer ended early" >&2; tail -5 console.log >&2; exit 1; }
  now=$(rss)
  echo "$((i * 30)) $now"
  [ "$i" -ne 2 ] || first=$now
done
last=$(rss)
kill -INT "$pid"
wait "$pid" || true
pid=""
echo "growth after the first minute: $((last - first)) kB ($first -> $last)"
grep -E "wrote|recorded" console.log || true
[ ! -f soak.oni ] || echo "recording: $(du -h soak.oni | cut -f1)"
