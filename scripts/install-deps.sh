#!/usr/bin/env bash
# Installs the Debian packages depthview needs to build, run and test.
#   install-deps.sh           to build and run
#   install-deps.sh --tests   and what the tests need beyond that: Debian's Chromium, Node.js,
#                             and playwright-core from npm (into tests/browser/node_modules; a
#                             version that runs on Debian 12's Node.js 18 as well as on 20);
#                             Debian's ROS 1 (roscpp, the messages, roscore, rosbag), for the
#                             ROS node and its tests; Cyclone DDS for the ROS 2 node, and the
#                             independent ROS 2 implementation its tests read it with (npm's
#                             @foxglove/ros2, into tests/ros2/node_modules), and Foxglove's own
#                             WebSocket client and decoder (into tests/foxglove/node_modules);
#                             pybind11 and pytest, for the Python module and its tests
#   install-deps.sh --ros     the ROS nodes' development files and tools alone, to build them
# Idempotent: prints nothing and changes nothing when everything is present.
set -euo pipefail
source "$(dirname "$0")/lib/sensor-driver.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
for_tests=false
for_ros=false
[ "${1:-}" != "--tests" ] || for_tests=true
[ "${1:-}" != "--ros" ] || for_ros=true
$for_tests && for_ros=true

packages=(
  build-essential cmake pkg-config
  libopenni-dev openni-utils
  libpoco-dev
  libsdl2-dev libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libpng-dev zlib1g-dev
  console-setup-linux
  xvfb xauth xdotool openbox
  googletest libgtest-dev libbenchmark-dev
)

# A sensor driver module: libopenni0 only recommends one.
driver=$(sensor_driver_to_install)
[ -z "$driver" ] || packages+=("$driver")
if $for_tests; then
  # The packages' checks: manual pages from --help, lintian, a clean Debian root, the
  # systemd units verified.
  packages+=(chromium help2man lintian debootstrap systemd)
  # xwininfo, for where the window manager put the viewer's window.
  packages+=(x11-utils)
  # Open3D, a reader of point cloud files other than ours, for the PLY and PCD tests.
  packages+=(python3-open3d)
  # The Python module (pybind11, Python's headers) and its tests (pytest, NumPy).
  packages+=(pybind11-dev python3-dev python3-numpy python3-pytest)
  command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
fi
# The ROS node: built where these are found; the viewer needs none of them.
if $for_ros; then
  packages+=(libroscpp-dev libsensor-msgs-dev libtf2-msgs-dev libcamera-info-manager-dev libdiagnostic-msgs-dev libjpeg-dev ros-core python3-rosbag
             python3-rostopic python3-sensor-msgs python3-tf2-msgs python3-diagnostic-msgs)
  # The ROS 2 node: Cyclone DDS and its IDL compiler; no ROS 2 library (Debian has none).
  packages+=(cyclonedds-dev cyclonedds-tools)
  # MCAP recordings: chunks compressed with zstd or lz4.
  packages+=(libzstd-dev liblz4-dev)
fi
# The ROS 2 tests run node and peer in a network namespace of their own.
$for_tests && packages+=(iproute2 util-linux)

# The tests' npm packages, at the versions each package-lock.json names: playwright-core
# for the browser tests, @foxglove/ros2 for the ROS 2 node's, @foxglove/ws-protocol for
# the Foxglove server's, @mcap/core for the MCAP recordings'.
install_npm_packages() {
  $for_tests || return 0
  local folder package wanted installed
  for folder_package in browser:playwright-core ros2:@foxglove/ros2 foxglove:@foxglove/ws-protocol foxglove:@mcap/core; do
    folder=${folder_package%%:*}
    package=${folder_package#*:}
    wanted=$(sed -n "s|.*\"$package\": *\"\\([^\"]*\\)\".*|\\1|p" "$root/tests/$folder/package.json")
    installed=$(sed -n 's/^  "version": *"\([^"]*\)".*/\1/p' "$root/tests/$folder/node_modules/$package/package.json" 2>/dev/null || true)
    [ "$installed" != "$wanted" ] || continue
    echo "install-deps: installing $package (npm) into tests/$folder"
    (cd "$root/tests/$folder" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  done
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages
  exit 0
fi

# The non-interactive front end goes through env: sudo would drop an exported one.
if [ "$(id -u)" -eq 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n env DEBIAN_FRONTEND=noninteractive)
else
  echo "install-deps: these packages are missing: ${missing[*]}" >&2
  echo "install-deps: installing them needs root; run this script as root or with sudo." >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# The driver's udev rules, for a sensor that is plugged in already.
if [ -n "$driver" ]; then
  "${as_root[@]}" bash -c "source '$(dirname "$0")/lib/sensor-driver.sh' && reload_udev_rules"
fi
install_npm_packages
echo "install-deps: done"
