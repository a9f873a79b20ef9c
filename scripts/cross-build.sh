#!/usr/bin/env bash
# Cross-builds depthview for a Raspberry Pi's Debian architecture and runs its tests
# under user-mode emulation.
#   scripts/cross-build.sh arm64    64-bit Raspberry Pi OS (Pi 3, 4, 5, Zero 2 W), in build-arm64/
#   scripts/cross-build.sh armhf    32-bit Raspberry Pi OS (ARMv7: Pi 2 and later), in build-armhf/
#   ... --packages-only             the build and its packages, without the tests
# For the Debian release this machine runs (its package lists fill the sysroot): run it
# in a root of the other release for that one (scripts/check-release-root.sh does).
# The sysroot is Debian's packages of that architecture downloaded and unpacked
# (dpkg -x), never installed: Debian's OpenNI packages cannot be installed for two
# architectures at once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
arch=${1:?usage: scripts/cross-build.sh arm64|armhf [--packages-only]}
run_tests=true
[ "${2:-}" != "--packages-only" ] || run_tests=false
case "$arch" in
  arm64) triplet=aarch64-linux-gnu; compiler=g++-aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf; compiler=g++-arm-linux-gnueabihf ;;
  *) echo "cross-build: unknown architecture '$arch' (arm64 or armhf)" >&2; exit 2 ;;
esac
out=$root/build-$arch
sysroot=$out/sysroot
name="cross-build $arch"

bash scripts/install-deps.sh
need=()
for p in "$compiler" qemu-user-static; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ! dpkg --print-foreign-architectures | grep -qx "$arch" || [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$name: needs root once, to add the $arch architecture and install ${need[*]:-nothing}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture "$arch"
  apt-get update -qq
  [ ${#need[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The Debian release of this machine is the sysroot's: its package lists are the ones
# apt downloads from. Debian 13 renamed libraries (Poco 100, the t64 names, which armhf
# has without the old ones) and dropped PCRE 3.
release=$(. /etc/os-release && echo "$VERSION_ID")
case "$release" in
  12) versioned=(libopenni0 libpocofoundation80 libpocoxml80 libpoconet80 libpocojson80 libpcre3 libpng16-16 libbenchmark1debian)
      pcre_dev=libpcre3-dev kernel_headers=linux-libc-dev ;;
  # (Debian 13's kernel headers are one package for every architecture.)
  13) versioned=(libopenni0t64 libpocofoundation100 libpocoxml100 libpoconet100 libpocojson100 libpng16-16t64 libbenchmark1.9.1)
      pcre_dev=libpcre2-dev kernel_headers=linux-libc-dev:all ;;
  *) echo "$name: Debian $release is not one this script knows (12 or 13)" >&2; exit 1 ;;
esac
# What the tests load at run time, with everything those libraries need in turn, and the
# development packages the build compiles and links against.
runtime=(libc6 libstdc++6 "${versioned[@]}" libsdl2-2.0-0 libgles1 libgles2 libegl1 libgl1-mesa-dri)
# The Python module: for the version of the host's Python (the same release's). The
# sysroot holds that version's headers for $arch and pybind11's (one for every
# architecture) to build it, and the interpreter and NumPy of $arch to run it.
python_version=
if [ -x /usr/bin/python3 ]; then
  python_version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  # (and its shared library, which ROS's rospack links, under camera_info_manager)
  runtime+=("python$python_version-minimal" "libpython$python_version-stdlib" "libpython$python_version" python3-numpy)
fi
development=(libc6-dev "$kernel_headers" libopenni-dev libpoco-dev "$pcre_dev" libexpat1-dev zlib1g-dev libsdl2-dev
             libgles-dev libegl-dev libgl-dev libglx-dev libpng-dev libgtest-dev libbenchmark-dev libx11-dev)
# Headers packaged once for every architecture (Xlib's, which SDL's window-system header needs).
shared=(x11proto-dev)
if [ -n "$python_version" ]; then
  development+=("libpython$python_version-dev")
  shared+=(pybind11-dev)
fi
mapfile -t closure < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances $(printf "%s:$arch " "${runtime[@]}") 2>/dev/null |
  grep -E "^[a-z0-9].*:$arch\$" | sed "s/:$arch\$//" | sort -u)
mapfile -t packages < <(printf '%s\n' "${closure[@]}" "${development[@]}" | sort -u)
packages+=("${shared[@]/%/:all}")
# The ROS nodes' development files and everything they need (their libraries, headers
# and pkg-config files; Cyclone DDS's CMake files, whose IDL compiler is the host's), so
# the nodes are cross-built and tested as well: each package as the $arch build or the
# architecture-independent one, whichever Debian has.
ros_development=(libroscpp-dev libsensor-msgs-dev libtf2-msgs-dev libcamera-info-manager-dev libdiagnostic-msgs-dev
                 libjpeg-dev cyclonedds-dev libzstd-dev liblz4-dev)
# Every name the closure mentions: the packages it lists, and the dependencies it shows
# only as <name> (the architecture-independent ones, which it does not list).
mapfile -t ros_names < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances $(printf "%s:$arch " "${ros_development[@]}") 2>/dev/null |
  sed -n "s/^\([a-z0-9][^ ]*\):$arch\$/\1/p; s/^ *[A-Za-z]*Depends: <\?\([a-z0-9][^:>]*\):$arch>\?\$/\1/p" |
  grep -vE "^(python3(\.[0-9]+)?(-minimal)?|libpython.*|perl.*|libperl.*)$" | sort -u)
if [ ${#ros_names[@]} -gt 0 ]; then
  # One query each way: the $arch builds, then which of the rest are architecture-independent.
  mapfile -t ros_arch < <(apt-cache show --no-all-versions $(printf "%s:$arch " "${ros_names[@]}") 2>/dev/null |
    awk -v arch="$arch" '/^Package: /{p=$2} /^Architecture: /{if ($2 == arch) print p}' | sort -u)
  mapfile -t ros_all < <(apt-cache show --no-all-versions "${ros_names[@]}" 2>/dev/null |
    awk '/^Package: /{p=$2} /^Architecture: /{if ($2 == "all") print p ":all"}' | sort -u)
  # The message generators' pkg-config files, which the messages' own require (Python
  # packages the closure above does not reach through its architecture-independent parts).
  packages+=("${ros_arch[@]}" "${ros_all[@]}" python3-gencpp:all python3-genlisp:all python3-genmsg:all python3-genpy:all)
fi
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
debs=$out/debs
mkdir -p "$debs"
stamp="$debs/.list"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "${packages[*]}" ]; then
  echo "$name: downloading ${#packages[@]} $arch packages"
  rm -f "$debs"/*.deb
  (cd "$debs" && apt-get download -qq -o APT::Sandbox::User=root \
    $(printf '%s\n' "${packages[@]}" | sed "/:all\$/!s/\$/:$arch/; s/:all\$//"))
  rm -rf "$sysroot"
  mkdir -p "$sysroot"
  for deb in "$debs"/*.deb; do dpkg -x "$deb" "$sysroot"; done
  # Absolute links point at the host; point them into the sysroot instead.
  find "$sysroot" -type l -lname '/*' | while read -r link; do
    ln -sfn "$sysroot$(readlink "$link")" "$link"
  done
  echo "${packages[*]}" > "$stamp"
fi
# NumPy finds BLAS and LAPACK through links that the alternatives system makes when a
# package is installed, which unpacking does not.
for library in blas lapack; do
  for found in "$sysroot/usr/lib/$triplet/$library/lib$library.so.3"; do
    [ ! -e "$found" ] || [ -e "$sysroot/usr/lib/$triplet/lib$library.so.3" ] ||
      ln -s "$library/lib$library.so.3" "$sysroot/usr/lib/$triplet/lib$library.so.3"
  done
done
# Debian 13's packages put the loader and libraries in /usr only: the /lib, /bin and
# /sbin links of a merged /usr come from the base system, which the sysroot does not hold.
for folder in bin lib sbin; do
  [ -e "$sysroot/$folder" ] || [ ! -d "$sysroot/usr/$folder" ] || ln -s "usr/$folder" "$sysroot/$folder"
done

build=$out/build
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" \
  -DDEPTHVIEW_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DDEPTHVIEW_DEBIAN_RELEASE="$release" -DDEPTHVIEW_TESTS="$($run_tests && echo ON || echo OFF)" \
  -DCMAKE_INSTALL_LIBDIR="lib/$triplet" >/dev/null  # (GNUInstallDirs picks multiarch only for native builds)
cmake --build "$build" -j"$(nproc)" >/dev/null
echo "$name: built for $("$triplet-readelf" -h "$build/bin/depthview" | sed -n 's/ *Machine: *//p')"
cd "$build"
if $run_tests; then
  ctest --output-on-failure -j"$(nproc)" --test-load "$(nproc)" --timeout 600
fi
# The Debian package for the Pi.
cpack -G DEB >/dev/null
deb=$(ls "$build"/depthview_*.deb)
echo "$name: $(basename "$deb"), Architecture: $(dpkg-deb -f "$deb" Architecture), Depends: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || { echo "$name: the package is not for $arch" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libopenni0 || { echo "$name: the package names no dependencies" >&2; exit 1; }
if [ -x "$build/bin/depthview_ros" ]; then
  ros_deb=$(ls "$build"/depthview-ros_*.deb)
  echo "$name: $(basename "$ros_deb"), Architecture: $(dpkg-deb -f "$ros_deb" Architecture), Depends: $(dpkg-deb -f "$ros_deb" Depends)"
  dpkg-deb -f "$ros_deb" Depends | grep -q libroscpp || { echo "$name: depthview-ros names no ROS dependency" >&2; exit 1; }
fi
if [ -n "${python_version:-}" ]; then
  module=$(ls "$build"/python/depthview/_depthview.cpython-*-"$triplet".so 2>/dev/null) ||
    { echo "$name: the Python module was not built (pybind11 or Python's headers not found in the sysroot)" >&2; exit 1; }
  echo "$name: $(basename "$module") built for $("$triplet-readelf" -h "$module" | sed -n 's/ *Machine: *//p')"
  python_deb=$(ls "$build"/python3-depthview_*.deb)
  echo "$name: $(basename "$python_deb"), Architecture: $(dpkg-deb -f "$python_deb" Architecture), Depends: $(dpkg-deb -f "$python_deb" Depends)"
  [ "$(dpkg-deb -f "$python_deb" Architecture)" = "$arch" ] || { echo "$name: python3-depthview is not for $arch" >&2; exit 1; }
  dpkg-deb -f "$python_deb" Depends | grep -q "python3-numpy.*libopenni0" ||
    { echo "$name: python3-depthview names no NumPy or OpenNI dependency" >&2; exit 1; }
fi
[ -x "$build/bin/depthview_ros2" ] || { echo "$name: depthview_ros2 was not built (Cyclone DDS not found in the sysroot)" >&2; exit 1; }
ros2_deb=$(ls "$build"/depthview-ros2_*.deb)
echo "$name: $(basename "$ros2_deb"), Architecture: $(dpkg-deb -f "$ros2_deb" Architecture), Depends: $(dpkg-deb -f "$ros2_deb" Depends)"
dpkg-deb -f "$ros2_deb" Depends | grep -q libddsc || { echo "$name: depthview-ros2 names no Cyclone DDS dependency" >&2; exit 1; }
# lintian clean at error and warning level, as the native packages.
if command -v lintian >/dev/null; then
  for package in "$build"/*.deb; do
    said=$(lintian --fail-on error,warning --pedantic "$package" 2>&1) ||
      { echo "$said"; echo "$name: lintian: $(basename "$package")" >&2; exit 1; }
    echo "$name: lintian $(basename "$package"): no error or warning"
  done
fi
