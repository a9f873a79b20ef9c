#!/usr/bin/env bash
# Configures and builds depthview.
#   scripts/build.sh [--targets "A B ..."] [DIR [CMAKE ARGS...]]
# DIR defaults to build/; without --targets everything is built. Parallel jobs are
# capped by the memory available as well as by the cores: a compiler takes up to about
# 350 MB here, which a Raspberry Pi with 512 MB or 1 GB cannot give four of.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
if [ "${1:-}" = "--targets" ]; then
  read -r -a targets <<< "$2"
  shift 2
fi
build_dir=${1:-build}
shift || true

cores=$(nproc)
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$(( available_kb / (350 * 1024) ))
jobs=$(( by_memory < cores ? by_memory : cores ))
[ "$jobs" -ge 1 ] || jobs=1

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# The build's progress, a line each time it moves on by a tenth (a Pi spends minutes
# here); the compiler's own output only where the build fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "build: $build_dir, $jobs jobs"
status=0
cmake --build "$build_dir" -j"$jobs" ${targets[@]+--target "${targets[@]}"} 2>&1 | tee "$log" |
  awk 'match($0, /^\[ *[0-9]+%\]/) { p = int(substr($0, 2, RLENGTH - 2) / 10) * 10;
       if (p > shown) { shown = p; printf "build: %d%%\n", p; fflush() } }' || status=$?
if [ "${PIPESTATUS[0]}" -ne 0 ] || [ "$status" -ne 0 ]; then
  tail -40 "$log"
  echo "build: failed (the lines above are the end of its output)" >&2
  exit 1
fi
echo "build: done"
