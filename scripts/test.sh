#!/usr/bin/env bash
# Installs what is missing, builds and runs the test suite.
#   scripts/test.sh          the ordinary build, in build/
#   scripts/test.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh tsan     ThreadSanitizer, in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests

variant=${1:-default}
case "$variant" in
  default) dir=build; flags=() ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DDEPTHVIEW_ASAN=ON -DDEPTHVIEW_BENCHMARKS=OFF) ;;
  tsan) dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=Debug -DDEPTHVIEW_TSAN=ON -DDEPTHVIEW_BENCHMARKS=OFF) ;;
  *) echo "usage: scripts/test.sh [asan|tsan]" >&2; exit 2 ;;
esac

bash scripts/build.sh "$dir" "${flags[@]}"
# OpenNI frees its own objects with mismatched deallocators (xnOSCloseEvent, xnContextRelease);
# those two checks are off.
export ASAN_OPTIONS=${ASAN_OPTIONS:-new_delete_type_mismatch=0 alloc_dealloc_mismatch=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1 print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/lsan.supp}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/tsan.supp halt_on_error=1}
cd "$dir"
# As many tests at once as there are processors, however busy the machine is otherwise
# (a Pi running anything else): the tests depend on no idle machine, only on time.
# Under emulation (scripts/check-pi-root.sh) a test takes twenty times as long or more:
# an emulated Chromium alone needs minutes. The bound on each test grows with it.
timeout=300
[ -z "${DEPTHVIEW_EMULATED:-}" ] || timeout=1800
ctest --output-on-failure -j"$(nproc)" --timeout "$timeout"
