#!/usr/bin/env bash
# Registers the virtual sensor module with OpenNI.
#   register-virtual-sensor.sh MODULE.so DIR   in a private module list under DIR
#                                              (use it with OPEN_NI_INSTALL_PATH=DIR)
#   register-virtual-sensor.sh MODULE.so       in the system's list (needs root)
set -euo pipefail
module=$(readlink -f "$1")
if [ $# -ge 2 ]; then
  dir=$2
  mkdir -p "$dir/var/lib/ni"
  # Start from the system's modules every time, so the list never collects stale entries.
  cp /var/lib/ni/modules.xml "$dir/var/lib/ni/modules.xml"
  [ -f /var/lib/ni/licenses.xml ] && cp /var/lib/ni/licenses.xml "$dir/var/lib/ni/licenses.xml"
  OPEN_NI_INSTALL_PATH=$dir niReg -r "$module" >/dev/null
else
  niReg -r "$module"
fi
