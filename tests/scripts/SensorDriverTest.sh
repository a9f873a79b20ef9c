#!/usr/bin/env bash
# The install script's choice of sensor driver, against a dpkg-query that answers from a
# table of installed packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/sensor-driver.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
cat "$INSTALLED"
FAKE
chmod +x "$work/dpkg-query"
export DPKG_QUERY=$work/dpkg-query INSTALLED=$work/installed

failures=0
check() {  # installed-packages-table expected-choice
  printf '%b' "$1" > "$INSTALLED"
  local got
  got=$(sensor_driver_to_install)
  if [ "$got" != "$2" ]; then
    echo "FAIL: with installed packages [$1] chose '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}
check "libopenni0 installed \nopenni-utils installed \n" libopenni-sensor-pointclouds0
check "libopenni0 installed \nlibopenni-sensor-primesense0 installed libopenni-sensor\n" ""
check "libopenni-sensor-pointclouds0 installed libopenni-sensor\n" ""
check "some-vendor-driver installed libopenni-sensor (= 1.0)\n" ""
# Removed but not purged: its files are gone, so a driver is still needed.
check "libopenni-sensor-primesense0 config-files libopenni-sensor\n" libopenni-sensor-pointclouds0
check "libopenni-sensor-extra-tools installed \n" libopenni-sensor-pointclouds0
check "" libopenni-sensor-pointclouds0
[ "$failures" -eq 0 ] && echo "sensor driver choice: all cases hold"
exit "$failures"
