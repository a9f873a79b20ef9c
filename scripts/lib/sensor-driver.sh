# Which OpenNI sensor driver module to install. Sourced by install-deps.sh.
#
# Debian has two, which conflict (both provide libopenni-sensor): pointclouds0 drives
# the Kinect and the PrimeSense-family devices it supports, primesense0 the PrimeSense
# reference devices. Whichever the user has is kept; with neither, pointclouds0.
#
# DPKG_QUERY names the dpkg-query to ask (the tests hand in their own).
sensor_driver_to_install() {
  local query=${DPKG_QUERY:-dpkg-query}
  if "$query" -W -f='${Package} ${db:Status-Status} ${Provides}\n' 2>/dev/null |
      awk '$2 == "installed" && $0 ~ /[ ,]libopenni-sensor([ ,(]|$)/ { found = 1 }
           END { exit !found }'; then
    return 0
  fi
  echo libopenni-sensor-pointclouds0
}

# Makes newly installed udev rules apply to devices already plugged in, where udev runs.
reload_udev_rules() {
  command -v udevadm >/dev/null 2>&1 && [ -d /run/udev ] || return 0
  udevadm control --reload-rules 2>/dev/null || return 0
  udevadm trigger --subsystem-match=usb 2>/dev/null || true
}
