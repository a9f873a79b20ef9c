#!/usr/bin/env bash
# The Raspberry Pi path checked end to end, slowly (about ten minutes; not part of CI):
# builds a minimal Debian arm64 root of RELEASE with debootstrap, runs it through
# binfmt-registered qemu-aarch64-static, copies the project in and runs the README's two
# commands there as an unprivileged user (the package installation as root, as sudo
# cannot work under emulation), then checks the pixels of the viewer's offscreen snapshot.
#   scripts/check-pi-root.sh [WORK_DIR [RELEASE]]   as root; RELEASE is trixie (what Raspberry
#                                                   Pi OS is built on today, the default) or
#                                                   bookworm; WORK_DIR defaults to
#                                                   /var/tmp/depthview-pi-root-RELEASE
# Mounts and the binfmt registration are undone on exit, whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
release=${2:-trixie}
case "$release" in bookworm | trixie) ;; *) echo "check-pi-root: RELEASE is bookworm or trixie, not '$release'" >&2; exit 2 ;; esac
work=${1:-/var/tmp/depthview-pi-root-$release}
root=$work/root
mirror=http://deb.debian.org/debian
[ "$(id -u)" -eq 0 ] || { echo "check-pi-root: run as root (debootstrap, chroot, binfmt)" >&2; exit 1; }

need=()
for p in debootstrap qemu-user-static binfmt-support python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

mounted=()
mounted_binfmt=false
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  if $mounted_binfmt; then
    echo -1 > /proc/sys/fs/binfmt_misc/status 2>/dev/null || true
    umount /proc/sys/fs/binfmt_misc 2>/dev/null || true
  fi
}
trap cleanup EXIT
if [ ! -e /proc/sys/fs/binfmt_misc/status ]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  mounted_binfmt=true
fi
update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 || true
[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || { echo "check-pi-root: qemu-aarch64 is not registered with binfmt_misc" >&2; exit 1; }

seconds() { date +%s; }
t0=$(seconds)
if [ ! -x "$root/bin/bash" ] || [ ! -f "$root/.second-stage-done" ]; then
  rm -rf "$root"
  mkdir -p "$root"
  debootstrap --arch=arm64 --foreign --variant=minbase "$release" "$root" "$mirror" >/dev/null
  cp /usr/bin/qemu-aarch64-static "$root/usr/bin/"
  chroot "$root" /debootstrap/debootstrap --second-stage >/dev/null
  touch "$root/.second-stage-done"
fi
t1=$(seconds)

for fs in proc sys dev dev/pts; do
  mkdir -p "$root/$fs"
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done
echo "deb $mirror $release main" > "$root/etc/apt/sources.list"
# The mirror's Release files may be past their Valid-Until date on these machines.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99depthview-valid-until"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Certificate authorities this machine adds to the system's (a TLS-inspecting proxy's,
# say) are the root's too, so npm inside reaches its registry as it does outside.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi
chroot "$root" id pi >/dev/null 2>&1 || chroot "$root" useradd -m -s /bin/bash pi
rm -rf "$root/home/pi/depthview"
mkdir -p "$root/home/pi/depthview"
git -C "$project" archive HEAD | tar -x -C "$root/home/pi/depthview"
chroot "$root" chown -R pi:pi /home/pi/depthview

inside() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
# DEPTHVIEW_EMULATED tells the tests that CPU time measured here is the emulator's. The
# user's commands run in a network namespace of their own (only loopback, which is all
# they use once the packages are in): the X servers, masters and ports of the tests in
# the root then never meet those of anything else running on this machine.
offline() { unshare -n bash -c 'ip link set lo up && exec "$@"' _ "$@"; }
as_pi() {
  offline chroot "$root" /usr/bin/env -i HOME=/home/pi PATH=/usr/bin:/bin \
    su pi -c "cd ~/depthview && DEPTHVIEW_EMULATED=1 $1"
}

echo "check-pi-root: installing the packages (as root)"
inside bash -c "apt-get update -qq && { [ ! -x /usr/sbin/update-ca-certificates ] || update-ca-certificates >/dev/null 2>&1; } &&
  cd /home/pi/depthview && NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt bash scripts/install-deps.sh --tests"
t2=$(seconds)
echo "check-pi-root: the README's test command, as pi"
as_pi "bash scripts/test.sh" > "$work/test.log" 2>&1 || { tail -40 "$work/test.log"; echo "check-pi-root: the tests failed"; exit 1; }
t3=$(seconds)
# The viewer runs until its offscreen snapshot is written whole (it builds first, which
# under emulation takes minutes even with nothing to compile), 20 minutes at most, and is
# then stopped with SIGTERM, as a user would stop it: every process of its session.
echo "check-pi-root: the README's viewer command, as pi, until it has written its snapshot"
snapshot=$root/home/pi/depthview/build/demo/offscreen-snapshot.png
rm -f "$snapshot"
setsid unshare -n bash -c 'ip link set lo up && exec "$@"' _ chroot "$root" /usr/bin/env -i HOME=/home/pi PATH=/usr/bin:/bin \
  su pi -c "cd ~/depthview && DEPTHVIEW_EMULATED=1 timeout -s TERM 1200 bash scripts/run-viewer.sh" \
  > "$work/viewer.log" 2>&1 &
viewer=$!
until python3 scripts/lib/png-pixels.py "$snapshot" 0,0 >/dev/null 2>&1; do
  kill -0 "$viewer" 2>/dev/null || break
  sleep 2
done
kill -TERM -- "-$viewer" 2>/dev/null || true
wait "$viewer" || true
t4=$(seconds)
[ -f "$snapshot" ] || { tail -20 "$work/viewer.log"; echo "check-pi-root: no snapshot"; exit 1; }

# The scene's wall in depth (4000 of 10000 mm: grey 102) and in colour, right of it, the
# background below, and the window's far corner (a 1280 x 720 snapshot).
pixels=$(python3 scripts/lib/png-pixels.py "$snapshot" 160,5 480,5 700,600 1279,719) ||
  { echo "check-pi-root: the snapshot cannot be read as a 1280 x 720 picture"; exit 1; }
read -r wall_depth wall_colour background _ <<<"$pixels"
if [ "$wall_depth $wall_colour $background" != "102,102,102,255 180,190,210,255 200,200,200,255" ]; then
  echo "check-pi-root: snapshot WRONG: depth wall (160,5) $wall_depth, colour wall (480,5) $wall_colour," \
       "background (700,600) $background"
  exit 1
fi
echo "check-pi-root: snapshot as expected: depth wall $wall_depth, colour wall $wall_colour, background $background"
tests=$(grep -E "tests passed" "$work/test.log" | tail -1)
echo "check-pi-root: $release arm64, root $((t1 - t0)) s, packages $((t2 - t1)) s, build and tests $((t3 - t2)) s ($tests), viewer $((t4 - t3)) s"
