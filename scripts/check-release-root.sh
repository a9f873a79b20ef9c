#!/usr/bin/env bash
# The README's test command on another Debian release, as a new user there runs it: in a
# minbase root of RELEASE (debootstrap; kept in /var/cache/depthview/RELEASE-root for the
# next run, with what it installed), on a copy of this tree. The dependencies are
# installed with the network; the suite then runs in a network namespace of its own, so
# its X displays, masters and servers stay apart from the host's. Then the packages as
# that release builds them, under the umask its users have (002: Debian 13 gives users a
# group of their own), checked as scripts/check-packaging.sh checks them, with the clean
# install into a fresh root of the same release. Last, the Pi's packages as that release
# cross-builds them (arm64 and armhf, lintian-clean; their tests under emulation are the
# host release's cross-build's).
#   scripts/check-release-root.sh [RELEASE [STAGE...]]   RELEASE: trixie (default), bookworm;
#                                                        STAGE: tests packages cross (all by default)
# Needs root (debootstrap, chroot, mounts, unshare) and the network the first time.
set -euo pipefail
cd "$(dirname "$0")/.."
release=${1:-trixie}
shift || true
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(tests packages cross)
stage() { printf '%s\n' "${stages[@]}" | grep -qx "$1"; }
cache=${DEPTHVIEW_CLEAN_ROOT_CACHE:-/var/cache/depthview}
mirror=${DEPTHVIEW_DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$cache/$release-root
say() { echo "check-release-root: $*"; }
fail() { echo "check-release-root: FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mounts)"
case "$release" in bookworm | trixie) ;; *) fail "RELEASE is bookworm or trixie, not '$release'" ;; esac

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
mount_in() {  # TYPE SOURCE POINT [OPTIONS]
  mkdir -p "$root/$3"
  mount -t "$1" ${4:+-o "$4"} "$2" "$root/$3" || fail "cannot mount $3 in the root"
  mounted+=("$root/$3")
}

mkdir -p "$cache"
if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf "$root"
  say "making a minbase $release root in $root (debootstrap, $mirror)"
  debootstrap --variant=minbase "$release" "$root" "$mirror" >"$cache/$release-debootstrap.log" 2>&1 ||
    { tail -20 "$cache/$release-debootstrap.log"; fail "debootstrap"; }
fi
# The mirror's Release files may be past their Valid-Until date on these machines; the
# host's extra certificate authorities, for npm; the host name, for sudo and X.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99depthview-valid-until"
mkdir -p "$root/usr/local/share/ca-certificates"
cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# An installed system's /etc/hosts (debootstrap writes none): roslaunch, for one, finds
# the local machine by the name localhost.
grep -qw localhost "$root/etc/hosts" 2>/dev/null ||
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >>"$root/etc/hosts"
grep -q "$(hostname)" "$root/etc/hosts" 2>/dev/null || echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"

mount_in proc proc proc
mount_in sysfs sysfs sys
mount_in devtmpfs devtmpfs dev
mount_in devpts devpts dev/pts newinstance,ptmxmode=0666
mount_in tmpfs tmpfs dev/shm
mount_in tmpfs tmpfs tmp

# This tree as the checkout would be: the files git knows, without builds.
rm -rf "$root/src"
mkdir -p "$root/src"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$root/src"

in_root=(chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
         LANG=C.UTF-8 CI="${CI:-}" DEBIAN_FRONTEND=noninteractive NPM_CONFIG_CAFILE=/etc/ssl/certs/ca-certificates.crt)
inside() { "${in_root[@]}" "$@"; }
# In the root and in a network namespace of its own, with only loopback.
offline() { unshare -n bash -c 'ip link set lo up && exec "$@"' _ "${in_root[@]}" "$@"; }
say "installing what the tests need in the $release root"
inside bash -c 'dpkg -s ca-certificates >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq --no-install-recommends ca-certificates >/dev/null; }; update-ca-certificates >/dev/null 2>&1' ||
  fail "certificate authorities in the root"
inside bash -c 'cd /src && bash scripts/install-deps.sh --tests' || fail "install-deps.sh --tests in the $release root"

if stage tests; then
  say "scripts/test.sh in the $release root, in a network namespace of its own"
  status=0
  offline bash -c "cd /src && bash scripts/test.sh" || status=$?
  [ "$status" -eq 0 ] || fail "scripts/test.sh in the $release root (status $status)"
  say "the suite passes on $release"
  # The README's other command: the viewer on the demo scene, offscreen there, whose
  # snapshot shows the scene's wall in depth (4000 of 10000 mm: grey 102) and in colour.
  snapshot=$root/src/build/demo/offscreen-snapshot.png
  rm -f "$snapshot"
  offline bash -c "cd /src && timeout -s TERM 30 bash scripts/run-viewer.sh" >"$cache/$release-viewer.log" 2>&1 || true
  [ -f "$snapshot" ] || { tail -20 "$cache/$release-viewer.log"; fail "run-viewer.sh in the $release root wrote no snapshot"; }
  pixels=$(python3 scripts/lib/png-pixels.py "$snapshot" 160,5 480,5 700,600) || fail "the snapshot cannot be read"
  [ "$pixels" = "102,102,102,255 180,190,210,255 200,200,200,255" ] ||
    fail "run-viewer.sh's snapshot shows $pixels at (160,5) (480,5) (700,600), not the demo scene"
  say "run-viewer.sh on $release: the demo scene's wall in depth and colour ($pixels)"
fi
if stage packages; then
  say "the packages built in the $release root, under umask 002"
  inside bash -c 'umask 002 && cd /src && bash scripts/check-packaging.sh' || fail "check-packaging.sh in the $release root"
  say "the $release packages pass"
fi
if stage cross; then
  for arch in arm64 armhf; do
    say "the $arch packages cross-built in the $release root"
    inside bash -c "cd /src && bash scripts/cross-build.sh $arch --packages-only" || fail "the $arch cross-build in the $release root"
  done
  say "the $release arm64 and armhf packages pass"
fi
# The root stays for the next run with what it installed; its copy of the tree, with
# every build in it (about 4 GB), and apt's downloads (about 1 GB) do not, so the checks
# that follow have the disk.
rm -rf --one-file-system "$root/src"
inside apt-get clean
