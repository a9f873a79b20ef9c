#!/usr/bin/env bash
# Registers the virtual sensor module with OpenNI.
#   register-virtual-sensor.sh MODULE.so DIR [SYSTEM_LIST]
#                                              in a private module list under DIR (use it
#                                              with OPEN_NI_INSTALL_PATH=DIR), made from the
#                                              system's list (/var/lib/ni/modules.xml)
#   register-virtual-sensor.sh MODULE.so       in the system's list (needs root)
set -euo pipefail
module=$(readlink -f "$1")
if [ $# -ge 2 ]; then
  dir=$2
  system_list=${3:-/var/lib/ni/modules.xml}
  mkdir -p "$dir/var/lib/ni"
  # Start from the system's modules every time, so the list never collects stale entries
  # and has every driver installed since; but without another copy of this module (the
  # depthview-virtual-sensor package installed), which OpenNI would take first.
  grep -v 'libdepthview-virtual-sensor\.so"' "$system_list" >"$dir/var/lib/ni/modules.xml"
  licenses=$(dirname "$system_list")/licenses.xml
  if [ -f "$licenses" ]; then cp "$licenses" "$dir/var/lib/ni/licenses.xml"; fi
  OPEN_NI_INSTALL_PATH=$dir niReg -r "$module" >/dev/null
else
  niReg -r "$module"
fi
