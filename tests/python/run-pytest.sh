#!/usr/bin/env bash
# Runs one file of the Python module's tests with pytest:
#   run-pytest.sh PYTHON none|asan|tsan CXX TEST_FILE TEMP_FOLDER
# A sanitized module needs its runtime loaded before the interpreter, which is not built
# with it, and the C++ library with it (Python links none, and the sanitizer finds the
# exception functions it wraps only at its start); Python's own allocations are not ours
# to check for leaks.
set -euo pipefail
python=$1 sanitizer=$2 compiler=$3 file=$4 temp=$5
if ! "$python" -c "import pytest, numpy" 2>/dev/null; then
  echo "run-pytest: $python has no pytest or NumPy: run scripts/install-deps.sh --tests" >&2
  exit 1
fi
case "$sanitizer" in
  asan) export LD_PRELOAD="$("$compiler" -print-file-name=libasan.so) $("$compiler" -print-file-name=libstdc++.so)"
        export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" ;;
  tsan) export LD_PRELOAD="$("$compiler" -print-file-name=libtsan.so) $("$compiler" -print-file-name=libstdc++.so)" ;;
esac
mkdir -p "$temp"
exec "$python" -m pytest -q -p no:cacheprovider --basetemp="$temp" "$file"
