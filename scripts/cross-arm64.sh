#!/usr/bin/env bash
# Cross-builds depthview for arm64 and runs its tests under user-mode emulation.
#   scripts/cross-arm64.sh          sysroot, build and tests, in build-arm64/
# The sysroot is Debian's arm64 packages downloaded and unpacked (dpkg -x), never
# installed: Debian's OpenNI packages cannot be installed for two architectures at once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-arm64
sysroot=$out/sysroot

bash scripts/install-deps.sh
need=()
for p in g++-aarch64-linux-gnu qemu-user-static; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ! dpkg --print-foreign-architectures | grep -qx arm64 || [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "cross-arm64: needs root once, to add the arm64 architecture and install ${need[*]:-nothing}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture arm64
  apt-get update -qq
  [ ${#need[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# What the tests load at run time, with everything those libraries need in turn, and the
# development packages the build compiles and links against.
runtime=(libc6 libstdc++6 libopenni0 libpocofoundation80 libpocoxml80 libpcre3 libsdl2-2.0-0 libgles1 libegl1
         libpng16-16 libbenchmark1debian libgl1-mesa-dri)
development=(libc6-dev linux-libc-dev libopenni-dev libpoco-dev libpcre3-dev zlib1g-dev libsdl2-dev
             libgles-dev libegl-dev libgl-dev libglx-dev libpng-dev libgtest-dev libbenchmark-dev)
mapfile -t closure < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances $(printf '%s:arm64 ' "${runtime[@]}") 2>/dev/null |
  grep -E '^[a-z0-9].*:arm64$' | sed 's/:arm64$//' | sort -u)
mapfile -t packages < <(printf '%s\n' "${closure[@]}" "${development[@]}" | sort -u)
debs=$out/debs
mkdir -p "$debs"
stamp="$debs/.list"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "${packages[*]}" ]; then
  echo "cross-arm64: downloading ${#packages[@]} arm64 packages"
  rm -f "$debs"/*.deb
  (cd "$debs" && apt-get download -qq -o APT::Sandbox::User=root $(printf '%s:arm64 ' "${packages[@]}"))
  rm -rf "$sysroot"
  mkdir -p "$sysroot"
  for deb in "$debs"/*.deb; do dpkg -x "$deb" "$sysroot"; done
  # Absolute links point at the host; point them into the sysroot instead.
  find "$sysroot" -type l -lname '/*' | while read -r link; do
    ln -sfn "$sysroot$(readlink "$link")" "$link"
  done
  echo "${packages[*]}" > "$stamp"
fi

build=$out/build
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DDEPTHVIEW_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
echo "cross-arm64: built for $(aarch64-linux-gnu-readelf -h "$build/bin/depthview" | sed -n 's/ *Machine: *//p')"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
