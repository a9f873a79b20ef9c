#!/usr/bin/env bash
# An upgrade from 0.4.0, the last release before the packages were split, as an
# administrator meets it, in clean Debian 12 roots (0.4.0 was built there):
#  - 0.4.0 built from its own commit and installed, its configuration edited where it
#    kept it (/usr/libexec/depthview/data);
#  - the new packages installed over it with apt as the README says: the edit is now the
#    conffile in /etc/depthview, the upgrade said so, and nothing of 0.4.0 is left;
#  - the development packages alone over 0.4.0: apt takes them (the headers moved packages).
#   scripts/check-upgrade.sh WORK NEW.deb...   (the new depthview, depthview-common, libdepthview-capture-dev,
#                                               libdepthview-dev)
# Needs root, the project's history (git) and the network the first time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/clean-root.sh
old_release=622d438  # 0.4.0
work=$(realpath -m "$1")
shift
debs=("$@")
cache=${DEPTHVIEW_CLEAN_ROOT_CACHE:-/var/cache/depthview}
mirror=${DEPTHVIEW_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fail() { echo "check-upgrade: FAIL: $*" >&2; exit 1; }
say() { echo "check-upgrade: $*"; }
[ "$(. /etc/os-release && echo "$VERSION_CODENAME")" = bookworm ] || { say "0.4.0 was built for Debian 12 only: nothing to upgrade here"; exit 0; }

mounted=()
cleanup() {
  local point
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; done
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work/old"
say "building 0.4.0 ($old_release) and its package"
git archive "$old_release" | tar -x -C "$work/old" || fail "the project's history has no $old_release"
cmake -S "$work/old" -B "$work/old/build" -DCMAKE_BUILD_TYPE=Release -DDEPTHVIEW_TESTS=OFF -DDEPTHVIEW_BENCHMARKS=OFF \
  >"$work/old-build.log" 2>&1 || { tail -20 "$work/old-build.log"; fail "0.4.0 does not configure"; }
cmake --build "$work/old/build" -j"$(nproc)" >>"$work/old-build.log" 2>&1 || { tail -20 "$work/old-build.log"; fail "0.4.0 does not build"; }
(cd "$work/old/build" && cpack -G DEB >>"$work/old-build.log" 2>&1) || fail "0.4.0's cpack"
old_deb=$(ls "$work"/old/build/depthview_0.4.0_*.deb)

# A root with 0.4.0 installed and its configuration edited; ROOT.
root_with_old_release() {
  local root=$1
  make_clean_root "$root" bookworm "$cache" "$mirror" "$work/debootstrap.log" || fail "debootstrap"
  mount -t proc proc "$root/proc" || fail "cannot mount /proc in the root"
  mounted+=("$root/proc")
  mkdir -p "$root/tmp/debs"
  cp "$old_deb" "${debs[@]}" "$root/tmp/debs/"
  inside "$root" apt-get update -qq >"$work/apt.log" 2>&1 || { tail "$work/apt.log"; fail "apt-get update"; }
  inside "$root" apt-get install -y -qq --no-install-recommends "/tmp/debs/$(basename "$old_deb")" >>"$work/apt.log" 2>&1 ||
    { tail -20 "$work/apt.log"; fail "installing 0.4.0"; }
  echo "<!-- edited by the administrator under 0.4.0 -->" >>"$root/usr/libexec/depthview/data/OpenNIGrabber_config.xml"
}
inside() { local root=$1; shift; chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
new() {  # NAME: the new package's path inside the root
  local deb
  for deb in "${debs[@]}"; do
    [ "$(dpkg-deb -f "$deb" Package)" != "$1" ] || { echo "/tmp/debs/$(basename "$deb")"; return; }
  done
  fail "no new $1 package given"
}

say "the new packages over 0.4.0, with apt"
root=$work/upgrade
root_with_old_release "$root"
said=$(inside "$root" apt-get install -y --no-install-recommends "$(new depthview)" "$(new depthview-common)" 2>&1) ||
  { echo "$said" | tail -20; fail "apt did not upgrade 0.4.0"; }
grep -q "edited by the administrator under 0.4.0" "$root/etc/depthview/OpenNIGrabber_config.xml" ||
  fail "the edited configuration was lost: /etc/depthview/OpenNIGrabber_config.xml is the stock one"
grep -q "depthview: kept your edited configuration" <<<"$said" || { echo "$said"; fail "the upgrade did not say where the edit went"; }
[ ! -e "$root/usr/libexec/depthview" ] || fail "/usr/libexec/depthview is left after the upgrade"
inside "$root" dpkg-query -W -f='${Version}\n' depthview | grep -q '^0\.5\.0' || fail "depthview is not the new version"
inside "$root" depthview --help >/dev/null 2>&1 || fail "the upgraded viewer does not start"
say "0.4.0 upgraded: the edit is in /etc/depthview/OpenNIGrabber_config.xml, and the upgrade said so"
remove_clean_root "$root"

say "the development packages alone over 0.4.0"
root=$work/dev-alone
root_with_old_release "$root"
inside "$root" apt-get install -y -qq --no-install-recommends "$(new libdepthview-capture-dev)" "$(new libdepthview-dev)" \
  >>"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt did not install the development packages over 0.4.0"; }
for header in OpenNIGrabber.h SensorCapture.h; do
  [ -f "$root/usr/include/depthview/$header" ] || fail "the development packages' $header is missing"
done
say "libdepthview-capture-dev and libdepthview-dev install over 0.4.0 (the old package makes way)"
remove_clean_root "$root"
say "all passed"
