#!/usr/bin/env bash
# The private module list follows the system's: a driver registered system-wide after a
# build is in the private list the next time it is made, next to the virtual sensor; an
# installed copy of the virtual sensor (its package) is not, so the build's own is the one
# OpenNI takes.
#   PrivateModuleListTest.sh VIRTUAL_SENSOR_MODULE.so
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
module=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
system=$work/system/var/lib/ni
mkdir -p "$system"
# A system list before and after a driver (here OpenNI's own codec module) is installed.
cat > "$system/modules.xml" <<'XML'
<Modules>
    <Module path="/usr/lib/libnimMockNodes.so.0" configDir="/etc/openni" />
    <Module path="/usr/lib/libnimRecorder.so.0" configDir="/etc/openni" />
</Modules>
XML
bash "$root/scripts/register-virtual-sensor.sh" "$module" "$work/private" "$system/modules.xml"
list=$work/private/var/lib/ni/modules.xml
grep -q "$(readlink -f "$module")" "$list" || { echo "FAIL: the virtual sensor is not in $list"; exit 1; }
if grep -q libnimCodecs "$list"; then echo "FAIL: a module the system list lacks"; exit 1; fi

OPEN_NI_INSTALL_PATH=$work/system niReg -r /usr/lib/libnimCodecs.so.0 >/dev/null
bash "$root/scripts/register-virtual-sensor.sh" "$module" "$work/private" "$system/modules.xml"
grep -q libnimCodecs "$list" || { echo "FAIL: the newly installed module is missing from $list"; cat "$list"; exit 1; }
grep -q "$(readlink -f "$module")" "$list" || { echo "FAIL: the virtual sensor went missing"; exit 1; }
[ "$(grep -c '<Module ' "$list")" -eq 4 ] || { echo "FAIL: expected 4 modules"; cat "$list"; exit 1; }

# The depthview-virtual-sensor package installed: its module in the system list.
sed -i 's|</Modules>|    <Module path="/usr/lib/x86_64-linux-gnu/depthview/libdepthview-virtual-sensor.so" />\n</Modules>|' "$system/modules.xml"
bash "$root/scripts/register-virtual-sensor.sh" "$module" "$work/private" "$system/modules.xml"
if grep -q "/usr/lib/x86_64-linux-gnu/depthview/" "$list"; then echo "FAIL: the installed virtual sensor is in $list"; cat "$list"; exit 1; fi
grep -q "$(readlink -f "$module")" "$list" || { echo "FAIL: the virtual sensor went missing"; exit 1; }
echo "private module list: follows the system list, without an installed copy of the virtual sensor"
