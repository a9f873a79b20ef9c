#!/usr/bin/env bash
# The packages as a user installs them, in a clean root of the Debian release this
# machine runs, which they were built on (debootstrap, minbase; the root and the packages
# it downloads are kept in /var/cache/depthview for the next run):
#  - apt-get install --no-install-recommends of the packages given;
#  - as an ordinary user: the viewer offscreen on a recording (its snapshot, in the
#    working directory, shows the recording's depth and colour), the recording tool and
#    the example player, depthview-probe on the
#    default configuration (the virtual sensor, which its package registered: niReg -l
#    lists it), the Python module (its sensors, a frame set), the ROS node's help, a consumer built against libdepthview-capture-dev
#    with CMake and one with pkg-config (and no SDL or GLES development package
#    installed), then libdepthview-dev and a consumer with a window;
#  - an edited configuration survives a reinstall (it is a conffile);
#  - a purge leaves no file of the packages and OpenNI's module list without the module.
#   scripts/check-clean-install.sh WORK RECORDING.oni PACKAGE.deb...
# Needs root (debootstrap, chroot, mounting /proc) and the network the first time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/clean-root.sh
source_dir=$PWD
work=$(realpath -m "$1")
recording=$2
shift 2
debs=("$@")
cache=${DEPTHVIEW_CLEAN_ROOT_CACHE:-/var/cache/depthview}
mirror=${DEPTHVIEW_DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$work/root
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
fail() { echo "check-clean-install: FAIL: $*" >&2; exit 1; }
say() { echo "check-clean-install: $*"; }

mounted=()
cleanup() {
  local point
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; done
}
trap cleanup EXIT
inside() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
as_user() {  # COMMAND: run by the ordinary user in their home
  chroot --userspec=viewer:viewer "$root" env -i PATH=/usr/bin:/bin HOME=/home/viewer SDL_VIDEODRIVER=offscreen \
    sh -c "cd /home/viewer && $1"
}

rm -rf "$work"
mkdir -p "$work" "$cache/archives/$release"
say "a clean minbase $release root (from $cache/$release-minbase.tar, made with debootstrap the first time)"
make_clean_root "$root" "$release" "$cache" "$mirror" "$work/debootstrap.log" || fail "debootstrap"
mount -t proc proc "$root/proc" || fail "cannot mount /proc in the root"
mounted+=("$root/proc")
mkdir -p "$root/tmp/debs" "$root/tmp/consumer"
cp "${debs[@]}" "$root/tmp/debs/"
inner_debs=()  # their paths inside the root
for deb in "${debs[@]}"; do inner_debs+=("/tmp/debs/$(basename "$deb")"); done
cp "$recording" "$root/tmp/recording.oni"
cp -r tests/packaging/headless/. "$root/tmp/consumer/"
cp examples/depth_probe/main.cpp "$root/tmp/consumer/probe.cpp"
# What an earlier run downloaded.
cp "$cache/archives/$release/"*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true

# libdepthview-dev (the window's development files) comes last, after the capture-only
# consumer has shown that it builds without SDL and GLES.
first_debs=() window_dev_deb=""
for deb in "${inner_debs[@]}"; do
  case $(basename "$deb") in
    libdepthview-dev_*) window_dev_deb=$deb ;;
    *) first_debs+=("$deb") ;;
  esac
done
say "installing $(for deb in "${first_debs[@]}"; do basename "$deb"; done | paste -sd, | sed 's/,/, /g') with --no-install-recommends"
inside apt-get update -qq >"$work/apt.log" 2>&1 || { tail "$work/apt.log"; fail "apt-get update"; }
inside apt-get install -y -qq --no-install-recommends "${first_debs[@]}" >>"$work/apt.log" 2>&1 ||
  { tail -30 "$work/apt.log"; fail "apt-get install of the packages"; }
inside useradd --create-home viewer

# The viewer, offscreen, as the user: the snapshot goes to their working directory.
as_user "exec timeout 60 depthview /tmp/recording.oni" >"$work/viewer.log" 2>&1 &
viewer=$!
for i in $(seq 200); do [ -f "$root/home/viewer/offscreen-snapshot.png" ] && break; sleep 0.1; done
sleep 0.5
# The viewer itself, by the user's id (the job is a subshell, which ignores SIGINT).
pkill -TERM -U "$(inside id -u viewer)" -x depthview || true
wait "$viewer" || { cat "$work/viewer.log"; fail "the viewer did not run and exit cleanly as an ordinary user"; }
[ -f "$root/home/viewer/offscreen-snapshot.png" ] || { cat "$work/viewer.log"; fail "the viewer wrote no snapshot"; }
pixels=$(python3 scripts/lib/png-pixels.py "$root/home/viewer/offscreen-snapshot.png" 100,100 420,100)
[ "$pixels" = "127,127,127,255 90,60,30,255" ] ||
  fail "the snapshot shows $pixels at (100, 100) and (420, 100), not the recording's depth and colour"
say "viewer, as an ordinary user: snapshot in its working directory, depth and colour right ($pixels)"

# The other programs, as the user: the repair copies a whole recording (and checks that
# the copy plays); the example player plays one (offscreen) until asked to stop.
as_user "depthview-repair /tmp/recording.oni copied.oni > repair.log 2>&1" ||
  { cat "$root/home/viewer/repair.log"; fail "depthview-repair as an ordinary user"; }
grep -q "was whole already" "$root/home/viewer/repair.log" && [ -s "$root/home/viewer/copied.oni" ] ||
  { cat "$root/home/viewer/repair.log"; fail "depthview-repair wrote no copy"; }
as_user "exec timeout 60 depthview-player /tmp/recording.oni" >"$work/player.log" 2>&1 &
player=$!
sleep 3
pkill -TERM -U "$(inside id -u viewer)" -f "^depthview-player /tmp" || true  # (its name is cut to 15 characters)
wait "$player" || { cat "$work/player.log"; fail "depthview-player did not run and exit cleanly"; }
grep -q "OpenNIGrabber::setupWithFile" "$work/player.log" || { cat "$work/player.log"; fail "depthview-player opened nothing"; }
say "depthview-repair and depthview-player, as an ordinary user"
# The converter, both ways, where it is built: the frame counts of each direction agree.
if inside test -x /usr/bin/depthview-convert; then
  as_user "depthview-convert /tmp/recording.oni take.mcap > convert.log 2>&1 && depthview-convert take.mcap back.oni >> convert.log 2>&1" ||
    { cat "$root/home/viewer/convert.log"; fail "depthview-convert as an ordinary user"; }
  counts=$(grep -o "wrote [0-9]* depth and [0-9]* colour frames" "$root/home/viewer/convert.log" | sort -u | wc -l)
  [ "$counts" = 1 ] || { cat "$root/home/viewer/convert.log"; fail "depthview-convert's two directions wrote different frames"; }
  say "depthview-convert, ONI to MCAP and back: $(grep -o "wrote [0-9]* depth and [0-9]* colour frames" "$root/home/viewer/convert.log" | head -1)"
fi

# The virtual sensor: registered by its package, found through the shared configuration.
if grep -q depthview-virtual-sensor <<<"${debs[*]}"; then
  inside niReg -l 2>&1 | grep -q libdepthview-virtual-sensor.so || fail "niReg -l does not list the virtual sensor"
  probe=$(as_user "depthview-probe --seconds 2" 2>&1) || { echo "$probe"; fail "depthview-probe on the default configuration"; }
  grep -q "centre [0-9]* mm" <<<"$probe" || { echo "$probe"; fail "depthview-probe read no depth"; }
  say "depthview-probe, default configuration: $(grep -m1 -o 'centre [0-9]* mm' <<<"$probe") from the registered virtual sensor"
fi
# The Python module, as the issue's user runs it: the sensors, then a frame set's depth.
if grep -q python3-depthview_ <<<"${debs[*]}"; then
  said=$(as_user 'python3 -c "import depthview; print(depthview.devices())"' 2>&1) || { echo "$said"; fail "import depthview"; }
  if grep -q depthview-virtual-sensor <<<"${debs[*]}"; then
    grep -q "serial='VS0001'" <<<"$said" || { echo "$said"; fail "depthview.devices() does not list the virtual sensor"; }
    said=$(as_user 'python3 -c "import depthview
with depthview.open() as cam:
    frames = cam.wait_for_frames(timeout=10)
    print(\"depth\", frames.depth.shape, frames.depth.dtype, int(frames.depth.max()) > 0)"' 2>&1) ||
      { echo "$said"; fail "a frame set in Python"; }
    grep -q "depth (240, 320) uint16 True" <<<"$said" || { echo "$said"; fail "the frame set's depth in Python"; }
  fi
  say "python3-depthview: depthview.devices() lists the sensors, a frame set's depth is an array (${said##*$'\n'})"
fi
if grep -q depthview-ros2_ <<<"${debs[*]}"; then
  as_user "depthview_ros2 --help" 2>&1 | grep -q "usage: depthview_ros2" || fail "depthview_ros2 does not start"
  say "depthview_ros2 starts (its help)"
fi
if grep -q depthview-ros_ <<<"${debs[*]}"; then
  as_user "depthview_ros --help" 2>&1 | grep -q "usage: depthview_ros" || fail "depthview_ros does not start"
  say "depthview_ros starts (its help)"
fi

# A consumer of libdepthview-capture-dev, with CMake and with pkg-config: its Depends bring
# what the headers, the CMake package and the pkg-config file need, and no windowing
# development package; the compilers are the user's.
if grep -q libdepthview-capture-dev <<<"${debs[*]}"; then
  inside apt-get install -y -qq --no-install-recommends g++ make cmake >>"$work/apt.log" 2>&1 ||
    { tail -20 "$work/apt.log"; fail "installing a compiler and CMake"; }
  # (The consumer builds the project's headless example, found under DEPTHVIEW_SOURCE.)
  mkdir -p "$root/tmp/consumer/source/examples/depth_probe"
  cp "$root/tmp/consumer/probe.cpp" "$root/tmp/consumer/source/examples/depth_probe/main.cpp"
  inside chown -R viewer:viewer /tmp/consumer
  as_user "cmake -S /tmp/consumer -B /tmp/consumer/build -DDEPTHVIEW_SOURCE=/tmp/consumer/source > /tmp/consumer/cmake.log 2>&1" ||
    { cat "$root/tmp/consumer/cmake.log"; fail "the CMake consumer does not configure"; }
  as_user "cmake --build /tmp/consumer/build >> /tmp/consumer/cmake.log 2>&1" ||
    { tail -30 "$root/tmp/consumer/cmake.log"; fail "the CMake consumer does not build"; }
  said=$(as_user "/tmp/consumer/build/headless_consumer /tmp/recording.oni --seconds 2" 2>&1)
  grep -q "centre 5000 mm" <<<"$said" || { echo "$said"; fail "the CMake consumer"; }
  as_user 'g++ -std=c++17 -o /tmp/consumer/pkg-config-probe /tmp/consumer/probe.cpp $(pkg-config --cflags --libs depthview-capture)' ||
    fail "the pkg-config consumer does not build"
  said=$(as_user "/tmp/consumer/pkg-config-probe /tmp/recording.oni --seconds 2" 2>&1)
  grep -q "centre 5000 mm" <<<"$said" || { echo "$said"; fail "the pkg-config consumer"; }
  say "consumers of libdepthview-capture-dev, CMake and pkg-config: built and read the recording"
  for window_package in libsdl2-dev libgles-dev; do
    ! inside dpkg-query -W -f='${Status}\n' "$window_package" 2>/dev/null | grep -q "install ok installed" ||
      fail "libdepthview-capture-dev brought $window_package"
  done
  say "libdepthview-capture-dev brought no SDL or GLES development package ($(inside dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed') packages installed)"
  # With no data folder beside it, the user's own program opens the installed
  # configuration (/etc/depthview), here the registered virtual sensor.
  if grep -q depthview-virtual-sensor <<<"${debs[*]}"; then
    said=$(as_user "/tmp/consumer/pkg-config-probe --seconds 2" 2>&1)
    grep -q "centre [0-9]* mm" <<<"$said" || { echo "$said"; fail "a consumer without a data folder found no configuration"; }
    say "a consumer without a data folder opened the installed configuration"
  fi
fi
# Then libdepthview-dev: a program with a window builds with pkg-config and draws the
# recording's depth (offscreen).
if [ -n "$window_dev_deb" ]; then
  inside apt-get install -y -qq --no-install-recommends "$window_dev_deb" >>"$work/apt.log" 2>&1 ||
    { tail -20 "$work/apt.log"; fail "apt-get install of libdepthview-dev"; }
  cp tests/packaging/window/main.cpp "$root/tmp/consumer/window.cpp"
  as_user 'g++ -std=c++17 -o /tmp/consumer/window-consumer /tmp/consumer/window.cpp $(pkg-config --cflags --libs depthview)' ||
    fail "the window consumer does not build with pkg-config"
  said=$(as_user "timeout 60 /tmp/consumer/window-consumer /tmp/recording.oni" 2>&1)
  grep -q "pixel 127 127 127 255" <<<"$said" || { echo "$said"; fail "the window consumer drew no depth"; }
  say "a consumer of libdepthview-dev with a window: built with pkg-config, drew the recording's depth"
fi
cp "$root/var/cache/apt/archives/"*.deb "$cache/archives/$release/" 2>/dev/null || true

# The configuration is a conffile: an edit survives the package being installed again.
config=$root/etc/depthview/OpenNIGrabber_config.xml
echo "<!-- edited by the administrator -->" >>"$config"
inside dpkg-query -W -f='${Conffiles}\n' depthview-common | grep -q /etc/depthview/OpenNIGrabber_config.xml ||
  fail "the configuration is not registered as a conffile"
common=$(basename "$(ls "$root"/tmp/debs/depthview-common_*.deb)")
inside apt-get install -y -qq --reinstall --no-install-recommends "/tmp/debs/$common" >>"$work/apt.log" 2>&1 ||
  fail "reinstalling depthview-common"
grep -q "edited by the administrator" "$config" || fail "reinstalling overwrote the edited configuration"
say "an edited /etc/depthview/OpenNIGrabber_config.xml is kept (a conffile)"

# Purge: nothing of the packages is left, and OpenNI's module list is as before.
names=$(for deb in "$root"/tmp/debs/*.deb; do dpkg-deb -f "$deb" Package; done | tr '\n' ' ')
# shellcheck disable=SC2086
inside apt-get purge -y -qq $names >>"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get purge"; }
for path in etc/depthview usr/share/depthview usr/lib/*/depthview usr/share/doc/depthview usr/bin/depthview \
            usr/lib/python3/dist-packages/depthview; do
  # shellcheck disable=SC2086
  ! ls -d "$root"/$path >/dev/null 2>&1 || fail "/$path is left after the purge"
done
! inside dpkg -S depthview >/dev/null 2>&1 || fail "dpkg still knows files of depthview: $(inside dpkg -S depthview 2>&1 | head -3)"
listed=$(inside niReg -l 2>&1 || true)
! grep -qi "depthview\|failed\|error" <<<"$listed" || { echo "$listed"; fail "OpenNI's module list still names the module"; }
say "purged: no file left, OpenNI's module list without the virtual sensor"
remove_clean_root "$root"
