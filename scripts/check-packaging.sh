#!/usr/bin/env bash
# depthview as other projects use it, checked from outside the tree:
#  1. installed into a temporary prefix, then out-of-tree programs built with
#     find_package (one with a window, offscreen; one headless, which loads no windowing
#     library; a plugin with the static capture library in it) and with pkg-config;
#  2. added with add_subdirectory by a project that has a target named like one of ours
#     and neither GoogleTest nor Benchmark on its path;
#  3. the Debian packages (depthview, depthview-common, libdepthview-capture-dev, libdepthview-dev,
#     depthview-virtual-sensor, depthview-ros and depthview-ros2 where the ROS nodes are built, and
#     python3-depthview where the Python module is): their
#     dependencies and files, lintian, installable here (apt's dry run), unpacked into a
#     throwaway root and the viewer, the headless probe and the ROS node run from there;
#  4. the packages as a user installs them: into a clean Debian root (debootstrap,
#     minbase) with --no-install-recommends, every program run as an ordinary user, a
#     consumer built against libdepthview-dev, an upgrade that keeps an edited
#     configuration, and a purge that leaves nothing behind (scripts/check-clean-install.sh);
#  5. an upgrade from 0.4.0 that keeps an edited configuration (scripts/check-upgrade.sh).
# Everything goes to build-package/ (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
out=$(realpath -m "${1:-build-package}")
bash scripts/install-deps.sh
rm -rf "$out"
mkdir -p "$out"
export SDL_VIDEODRIVER=offscreen
fail() { echo "check-packaging: FAIL: $*" >&2; exit 1; }

echo "check-packaging: building and installing into $out/destdir"
# Configured for /usr, as the package installs, so libraries go to the multiarch folder.
cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DDEPTHVIEW_TESTS=OFF \
  -DDEPTHVIEW_BENCHMARKS=OFF >/dev/null
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
prefix=$out/destdir/usr
pkgconfig_dir=$prefix/lib/$multiarch/pkgconfig
cmake --build "$out/build" -j"$(nproc)" >/dev/null
DESTDIR=$out/destdir cmake --install "$out/build" >/dev/null
recording=$out/fixture.oni
"$out/build/bin/depthview-fixture-writer" fixture "$recording" --depth 320x240 --image 320x240 --frames 3 \
  --depth-values 5000 --rgb 90,60,30 >/dev/null

consumer() {  # NAME SOURCE [CMAKE ARGS]: configures and builds an out-of-tree project
  local name=$1 src=$2; shift 2
  cmake -S "$src" -B "$out/$name" -DDEPTHVIEW_SOURCE="$source_dir" "$@" >"$out/$name.log" 2>&1 ||
    { cat "$out/$name.log"; fail "$name does not configure"; }
  cmake --build "$out/$name" -j"$(nproc)" >>"$out/$name.log" 2>&1 || { tail -30 "$out/$name.log"; fail "$name does not build"; }
}
expect_output() {  # WHAT PATTERN COMMAND...
  local what=$1 pattern=$2; shift 2
  local output
  output=$(timeout 60 "$@" 2>&1) || { echo "$output"; fail "$what exited with an error"; }
  grep -q -- "$pattern" <<<"$output" || { echo "$output"; fail "$what did not print '$pattern'"; }
  echo "check-packaging: $what: $(grep -m1 -- "$pattern" <<<"$output")"
}

consumer window tests/packaging/window -DCMAKE_PREFIX_PATH="$prefix"
expect_output "find_package, window" "pixel 127 127 127 255" "$out/window/window_consumer" "$recording"
consumer headless tests/packaging/headless -DCMAKE_PREFIX_PATH="$prefix"
expect_output "find_package, headless" "centre 5000 mm" "$out/headless/headless_consumer" "$recording" --seconds 2
# On the capture library alone: nothing of SDL, GL, X or Wayland is loaded.
windowing=$(ldd "$out/headless/headless_consumer" | grep -iE 'SDL|GL|X11|xcb|wayland' || true)
[ -z "$windowing" ] || { echo "$windowing"; fail "the headless consumer loads windowing libraries"; }
echo "check-packaging: headless: $(ldd "$out/headless/headless_consumer" | wc -l) shared libraries, none of SDL, GL, X or Wayland"

# The static capture library inside a shared object: it links (position-independent code)
# and exports nothing but the plugin's own entry and the library's interface.
consumer plugin tests/packaging/plugin -DCMAKE_PREFIX_PATH="$prefix"
expect_output "shared-object consumer" "plugin centre 5000 mm" "$out/plugin/plugin_host" "$out/plugin/libcapture_plugin.so" "$recording"
# (Instantiations of std templates over a private type may stay visible: they are the
# standard library's, not the helpers'.)
# The interface is in depthview:: too: its classes and functions are what may show.
interface='(SensorCapture|OpenNIGrabber|FrameSet|DepthFrame|ColourFrame|CameraIntrinsics|MetricPoint|DeviceChoice|DeviceDescription|RecordingCheck)(::|$| )'
interface+='|(pointAt|pointsInMetres|hasColouredPoints|writePointCloud|checkRecording|sourceKindOf|listDevices|rainbowPalette)\('
private=$(nm -DC --defined-only "$out/plugin/libcapture_plugin.so" |
  grep -E '^[0-9a-f]+ [A-Za-z] ((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?(depthview|ofkit)::' |
  grep -vE "^[0-9a-f]+ [A-Za-z] ((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?depthview::($interface)" || true)
[ -z "$private" ] || { echo "$private" | head; fail "the plugin exports the library's private helpers"; }
echo "check-packaging: shared-object consumer: no helper of depthview:: or ofkit:: exported"

mkdir -p "$out/pkg-config"
# With the user's own -Wall -Wextra -Werror: the flags make OpenNI's headers (and ours)
# system headers, so a user hears only of their own code.
PKG_CONFIG_PATH=$pkgconfig_dir g++ -std=c++17 -Wall -Wextra -Werror -o "$out/pkg-config/probe" examples/depth_probe/main.cpp \
  $(PKG_CONFIG_PATH=$pkgconfig_dir pkg-config --cflags --libs depthview-capture) || fail "pkg-config build"
# The headers also by their folder, from the include folder alone (as /usr/include is).
printf '#include <depthview/OpenNIGrabber.h>\n#include <depthview/SensorCapture.h>\nint main() { return 0; }\n' \
  >"$out/pkg-config/by-folder.cpp"
g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only "$out/pkg-config/by-folder.cpp" -I"$prefix/include" \
  $(pkg-config --cflags sdl2 glesv2 | sed 's/-I/-isystem /g') -isystem "$(dirname "$(find /usr/include -name XnCppWrapper.h | head -1)")" ||
  fail "the headers included as <depthview/...>"
# A program with names of its own like the library's keeps the library to depthview::.
cat >"$out/pkg-config/own-names.cpp" <<'EOF_OWN'
#define DEPTHVIEW_NO_GLOBAL_NAMES
#include <depthview/OpenNIGrabber.h>
#include <depthview/PointCloudFile.h>
#include <depthview/RecordingCheck.h>
#include <depthview/SourceKind.h>
struct FrameSet { int own = 1; };
struct DeviceChoice { int own = 2; };
int listDevices() { return 0; }
int main() {
    depthview::FrameSet frames;
    depthview::DeviceChoice choice = depthview::DeviceChoice::byIndex(0);
    FrameSet mine;
    return listDevices() + (frames.depth ? 1 : 0) + (choice.describe().empty() ? 1 : 0) + mine.own - 1;
}
EOF_OWN
g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only "$out/pkg-config/own-names.cpp" -I"$prefix/include" \
  $(pkg-config --cflags sdl2 glesv2 | sed 's/-I/-isystem /g') -isystem "$(dirname "$(find /usr/include -name XnCppWrapper.h | head -1)")" ||
  fail "the headers with DEPTHVIEW_NO_GLOBAL_NAMES, beside a program's own FrameSet"
expect_output "pkg-config, headless" "centre 5000 mm" "$out/pkg-config/probe" "$recording" --seconds 2
PKG_CONFIG_PATH=$pkgconfig_dir g++ -std=c++17 -o "$out/pkg-config/window" tests/packaging/window/main.cpp \
  $(PKG_CONFIG_PATH=$pkgconfig_dir pkg-config --cflags --libs depthview) || fail "pkg-config build, window"
expect_output "pkg-config, window" "pixel 127 127 127 255" "$out/pkg-config/window" "$recording"

consumer subdirectory tests/packaging/subdirectory -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
expect_output "add_subdirectory" "centre 5000 mm" "$out/subdirectory/subdirectory_consumer" "$recording" --seconds 2
[ ! -e "$out/subdirectory/bin" ] || fail "add_subdirectory wrote bin/ into the parent's build folder"
[ -e "$out/subdirectory/depthview/lib/libdepthview_capture.a" ] || fail "the capture library is not under depthview's own folder"
for unwanted in depthview depthview_fixture_writer kit_tests; do
  if grep -q "^$unwanted:" <(make -C "$out/subdirectory" help 2>/dev/null | sed 's/^\.\.\. //; s/ .*//; s/$/:/'); then
    fail "add_subdirectory defines $unwanted, which the parent did not ask for"
  fi
done
echo "check-packaging: add_subdirectory: only the libraries, outputs under depthview/, the parent's 'recording' kept"

echo "check-packaging: the Debian packages"
(cd "$out/build" && cpack -G DEB >/dev/null) || fail "cpack"
package() { ls "$out"/build/"$1"_*.deb 2>/dev/null || fail "no package $1"; }
files_of() { dpkg-deb -c "$1" | awk '{ print $6 }'; }
has_files() {  # DEB FILE...
  local deb=$1 files; shift
  files=$(files_of "$deb")
  for file in "$@"; do grep -qx -- "$file" <<<"$files" || fail "$(basename "$deb") lacks $file"; done
}
# lintian clean at error and warning level.
lint() {  # DEB
  local said status=0
  said=$(lintian --fail-on error,warning --pedantic "$1" 2>&1) || status=$?
  said=$(grep -v 'running with root privileges' <<<"$said" || true)
  [ "$status" -eq 0 ] || { echo "$said"; fail "lintian: $(basename "$1")"; }
  echo "check-packaging: lintian $(basename "$1"): no error or warning"
}
deb=$(package depthview)
common_deb=$(package depthview-common)
capture_dev_deb=$(package libdepthview-capture-dev)
dev_deb=$(package libdepthview-dev)
sensor_deb=$(package depthview-virtual-sensor)
debs=("$deb" "$common_deb" "$capture_dev_deb" "$dev_deb" "$sensor_deb")
depends=$(dpkg-deb -f "$deb" Depends)
echo "check-packaging: $(basename "$deb"): Depends: $depends"
for needed in depthview-common libopenni0 libpocofoundation libpocoxml libpoconet libsdl2-2.0-0 libgles1 libgles2 libegl1 \
              libgl1-mesa-dri libpng16-16; do
  grep -q "$needed" <<<"$depends" || fail "depthview does not depend on $needed"
done
for needed in libopenni-dev libpoco-dev libpng-dev; do
  grep -q "$needed" <<<"$(dpkg-deb -f "$capture_dev_deb" Depends)" || fail "libdepthview-capture-dev does not depend on $needed"
done
! grep -qE 'libsdl2|libgles|libegl' <<<"$(dpkg-deb -f "$capture_dev_deb" Depends)" ||
  fail "libdepthview-capture-dev depends on windowing packages"
for needed in libdepthview-capture-dev libsdl2-dev libgles-dev; do
  grep -q "$needed" <<<"$(dpkg-deb -f "$dev_deb" Depends)" || fail "libdepthview-dev does not depend on $needed"
done
has_files "$deb" ./usr/bin/depthview ./usr/bin/depthview-probe ./usr/bin/depthview-repair ./usr/bin/depthview-player \
  ./usr/share/doc/depthview/README.md ./usr/share/doc/depthview/copyright ./usr/share/doc/depthview/changelog.gz \
  ./usr/share/man/man1/depthview.1.gz ./usr/share/man/man1/depthview-probe.1.gz ./usr/share/man/man1/depthview-repair.1.gz \
  ./usr/share/man/man1/depthview-player.1.gz ./usr/bin/depthview-convert ./usr/share/man/man1/depthview-convert.1.gz \
  ./usr/lib/systemd/system/depthview-serve.service "./usr/lib/systemd/system/depthview-record@.service" \
  ./usr/share/doc/depthview/depthview-serve.default ./usr/share/doc/depthview/depthview-record.default
has_files "$common_deb" ./etc/depthview/OpenNIGrabber_config.xml ./usr/share/depthview/OpenNIGrabber_config.xml
dpkg-deb --ctrl-tarfile "$common_deb" | tar -xO ./conffiles | grep -qx /etc/depthview/OpenNIGrabber_config.xml ||
  fail "the configuration is not a conffile"
has_files "$capture_dev_deb" ./usr/include/depthview/SensorCapture.h ./usr/include/depthview/ofPixels.h \
  ./usr/lib/$multiarch/libdepthview_capture.a ./usr/lib/$multiarch/cmake/depthview/depthviewConfig.cmake \
  ./usr/lib/$multiarch/cmake/depthview/depthviewCaptureTargets.cmake ./usr/lib/$multiarch/pkgconfig/depthview-capture.pc
has_files "$dev_deb" ./usr/include/depthview/OpenNIGrabber.h ./usr/include/depthview/ofTexture.h \
  ./usr/lib/$multiarch/libdepthview_grabber.a ./usr/lib/$multiarch/cmake/depthview/depthviewTargets.cmake \
  ./usr/lib/$multiarch/pkgconfig/depthview.pc
has_files "$sensor_deb" ./usr/lib/$multiarch/depthview/libdepthview-virtual-sensor.so
for package_file in "${debs[@]}"; do lint "$package_file"; done
apt-get install --simulate --no-install-recommends "${debs[@]}" >/dev/null 2>&1 || fail "apt cannot install the packages here"
root=$out/root
dpkg -x "$deb" "$root"
dpkg -x "$common_deb" "$root"
run=$out/run  # the snapshot goes to the working directory
mkdir -p "$run"
(cd "$run" && exec "$root/usr/bin/depthview" "$recording") >"$out/installed-viewer.log" 2>&1 &
viewer=$!
for i in $(seq 150); do [ -f "$run/offscreen-snapshot.png" ] && break; sleep 0.1; done
sleep 0.3
kill "$viewer"; wait "$viewer" || fail "the installed viewer did not exit cleanly"
[ -f "$run/offscreen-snapshot.png" ] || fail "the installed viewer wrote no snapshot"
expect_output "installed viewer" "OpenNIGrabber::setupWithFile" cat "$out/installed-viewer.log"
expect_output "installed depthview-probe" "centre 5000 mm" "$root/usr/bin/depthview-probe" "$recording" --seconds 2
# A ROS node's own package, where the node is built: what it must depend on (a library
# name), what it must not (an extended regular expression), its files, lintian, and the
# node starting from the unpacked package.
check_node_package() {  # PACKAGE PROGRAM NEEDED NEEDED_WHAT FORBIDDEN
  local package=$1 program=$2 node_deb node_depends
  node_deb=$(package "$package")
  debs+=("$node_deb")
  node_depends=$(dpkg-deb -f "$node_deb" Depends)
  echo "check-packaging: $(basename "$node_deb"): Depends: $node_depends"
  grep -q "$3" <<<"$node_depends" || fail "$package does not depend on $4"
  grep -q depthview-common <<<"$node_depends" || fail "$package does not depend on depthview-common"
  ! grep -qE "$5" <<<"$node_depends" || fail "$package depends on one of $5"
  has_files "$node_deb" "./usr/bin/$program" "./usr/lib/systemd/system/$package@.service" \
    "./usr/share/doc/$package/$package.default" "./usr/share/man/man1/$program.1.gz"
  lint "$node_deb"
  apt-get install --simulate --no-install-recommends "$node_deb" "$common_deb" >/dev/null 2>&1 ||
    fail "apt cannot install $package here"
  dpkg -x "$node_deb" "$root"
  expect_output "installed $program" "usage: $program" "$root/usr/bin/$program" --help
}
# ROS 1: the ROS runtime, no window. ROS 2: Cyclone DDS, no ROS and no window.
[ ! -f "$out/build/bin/depthview_ros" ] || check_node_package depthview-ros depthview_ros libroscpp roscpp 'libsdl2|libgles|libegl'
[ ! -f "$out/build/bin/depthview_ros2" ] ||
  check_node_package depthview-ros2 depthview_ros2 libddsc "Cyclone DDS" 'libsdl2|libgles|libegl|libroscpp'
# The Python module: NumPy and the shared configuration, no window; it imports and lists
# the sensors from the unpacked package.
if [ -f "$out/build/python/depthview/__init__.py" ]; then
  python_deb=$(package python3-depthview)
  debs+=("$python_deb")
  python_depends=$(dpkg-deb -f "$python_deb" Depends)
  echo "check-packaging: $(basename "$python_deb"): Depends: $python_depends"
  for needed in python3-numpy depthview-common "python3 (<<"; do
    grep -qF "$needed" <<<"$python_depends" || fail "python3-depthview does not depend on $needed"
  done
  ! grep -qE 'libsdl2|libgles|libegl' <<<"$python_depends" || fail "python3-depthview depends on a windowing library"
  has_files "$python_deb" ./usr/lib/python3/dist-packages/depthview/__init__.py \
    ./usr/lib/python3/dist-packages/depthview/__init__.pyi ./usr/lib/python3/dist-packages/depthview/py.typed
  files_of "$python_deb" | grep -q '^\./usr/lib/python3/dist-packages/depthview/_depthview\.cpython-.*\.so$' ||
    fail "python3-depthview holds no extension module"
  lint "$python_deb"
  apt-get install --simulate --no-install-recommends "$python_deb" "$common_deb" >/dev/null 2>&1 ||
    fail "apt cannot install python3-depthview here"
  dpkg -x "$python_deb" "$root"
  expect_output "installed Python module" "^\\[" env PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
    "import depthview; print(depthview.devices())"
fi
bash scripts/check-clean-install.sh "$out/clean-install" "$recording" "${debs[@]}" ||
  fail "the packages installed into a clean Debian root"
bash scripts/check-upgrade.sh "$out/upgrade" "$deb" "$common_deb" "$capture_dev_deb" "$dev_deb" || fail "the upgrade from 0.4.0"
echo "check-packaging: all passed"
