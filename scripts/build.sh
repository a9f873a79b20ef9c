#!/usr/bin/env bash
# Configures and builds depthview.
#   scripts/build.sh [--targets "A B ..."] [DIR [CMAKE ARGS...]]
# DIR defaults to build/; without --targets everything is built. Parallel jobs are
# capped by the memory available as well as by the cores: a compiler takes up to about
# 350 MB for the viewer's and the library's units, which a Raspberry Pi with 512 MB or
# 1 GB cannot give four of, and up to about 900 MB for the ROS node's and its test's
# (roscpp's headers: 624 MB measured natively, 861 MB for arm64), so those are built
# first, on their own, with the jobs that much memory allows.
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
jobs_for() {  # MB_PER_JOB
  local by_memory=$(( available_kb / ($1 * 1024) ))
  local n=$(( by_memory < cores ? by_memory : cores ))
  echo $(( n >= 1 ? n : 1 ))
}
jobs=$(jobs_for 350)
heavy_jobs=$(jobs_for 900)

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# The build's progress, a line each time it moves on by a tenth (a Pi spends minutes
# here); the compiler's own output only where the build fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# The ROS units first, where they are part of what is asked for.
heavy=()
if [ "$heavy_jobs" -lt "$jobs" ]; then
  listed=$(cmake --build "$build_dir" --target help 2>/dev/null || true)
  for target in depthview_ros ros_tests; do
    if grep -q "^\.\.\. $target\( \|\$\)" <<<"$listed" &&
       { [ ${#targets[@]} -eq 0 ] || printf '%s\n' "${targets[@]}" | grep -qx "$target"; }; then
      heavy+=("$target")
    fi
  done
fi
if [ ${#heavy[@]} -gt 0 ]; then
  echo "build: $build_dir, ${heavy[*]} with $heavy_jobs jobs (about 900 MB each)"
  cmake --build "$build_dir" -j"$heavy_jobs" --target "${heavy[@]}" >"$log" 2>&1 || {
    tail -40 "$log"
    echo "build: failed (the lines above are the end of its output)" >&2
    exit 1
  }
fi
echo "build: $build_dir, $jobs jobs"
cmake --build "$build_dir" -j"$jobs" ${targets[@]+--target "${targets[@]}"} 2>&1 | tee "$log" |
  awk 'match($0, /^\[ *[0-9]+%\]/) { p = int(substr($0, 2, RLENGTH - 2) / 10) * 10;
       if (p > shown) { shown = p; printf "build: %d%%\n", p; fflush() } }' || status=$?
if [ "${PIPESTATUS[0]}" -ne 0 ] || [ "$status" -ne 0 ]; then
  tail -40 "$log"
  echo "build: failed (the lines above are the end of its output)" >&2
  exit 1
fi
echo "build: done"
