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
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build_dir" -j"$jobs" --target "${targets[@]}" >/dev/null
else
  cmake --build "$build_dir" -j"$jobs" >/dev/null
fi
