#!/usr/bin/env bash
# The armhf (32-bit Raspberry Pi OS) cross-build and its tests under emulation:
# scripts/cross-build.sh armhf.
exec bash "$(dirname "$0")/cross-build.sh" armhf "$@"
