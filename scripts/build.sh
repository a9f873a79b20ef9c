#!/usr/bin/env bash
# Configures and builds depthview into build/ (or the folder given as the first argument,
# with any further arguments passed to CMake).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" >/dev/null
