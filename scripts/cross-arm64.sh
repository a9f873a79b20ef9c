#!/usr/bin/env bash
# The arm64 cross-build and its tests under emulation: scripts/cross-build.sh arm64.
exec bash "$(dirname "$0")/cross-build.sh" arm64 "$@"
