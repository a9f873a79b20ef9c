#!/usr/bin/env bash
# The Raspberry Pi path checked end to end, slowly (about ten minutes; not part of CI):
# builds a minimal Debian bookworm arm64 root with debootstrap, runs it through
# binfmt-registered qemu-aarch64-static, copies the project in and runs the README's two
# commands there as an unprivileged user (the package installation as root, as sudo
# cannot work under emulation), then checks the pixels of the viewer's offscreen snapshot.
#   scripts/check-pi-root.sh [WORK_DIR]     as root; WORK_DIR defaults to /var/tmp/depthview-pi-root
# Mounts and the binfmt registration are undone on exit, whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
work=${1:-/var/tmp/depthview-pi-root}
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
  debootstrap --arch=arm64 --foreign --variant=minbase bookworm "$root" "$mirror" >/dev/null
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
echo "deb $mirror bookworm main" > "$root/etc/apt/sources.list"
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
# DEPTHVIEW_EMULATED tells the tests that CPU time measured here is the emulator's.
as_pi() {
  chroot "$root" /usr/bin/env -i HOME=/home/pi PATH=/usr/bin:/bin \
    su pi -c "cd ~/depthview && DEPTHVIEW_EMULATED=1 $1"
}

echo "check-pi-root: installing the packages (as root)"
inside bash -c "apt-get update -qq && { [ ! -x /usr/sbin/update-ca-certificates ] || update-ca-certificates >/dev/null 2>&1; } &&
  cd /home/pi/depthview && NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt bash scripts/install-deps.sh --tests"
t2=$(seconds)
echo "check-pi-root: the README's test command, as pi"
as_pi "bash scripts/test.sh" > "$work/test.log" 2>&1 || { tail -40 "$work/test.log"; echo "check-pi-root: the tests failed"; exit 1; }
t3=$(seconds)
echo "check-pi-root: the README's viewer command, as pi, stopped after 40 seconds"
as_pi "timeout -s TERM 40 bash scripts/run-viewer.sh" > "$work/viewer.log" 2>&1 || true
t4=$(seconds)
snapshot=$root/home/pi/depthview/build/demo/offscreen-snapshot.png
[ -f "$snapshot" ] || { tail -20 "$work/viewer.log"; echo "check-pi-root: no snapshot"; exit 1; }

# The scene's wall in depth (4000 of 10000 mm: grey 102) and in colour, right of it.
python3 - "$snapshot" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, chunks, width, height = 8, b"", 0, 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR": width, height = struct.unpack(">II", body[:8])
    if kind == b"IDAT": chunks += body
    pos += 12 + length
raw, stride, rows, previous = zlib.decompress(chunks), width * 4, [], bytearray(width * 4)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = previous[i]
        c = previous[i - 4] if i >= 4 else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    previous = line
px = lambda x, y: tuple(rows[y][4 * x:4 * x + 4])
checks = {"size": ((width, height), (1280, 720)), "depth wall (160,5)": (px(160, 5), (102, 102, 102, 255)),
          "colour wall (480,5)": (px(480, 5), (180, 190, 210, 255)), "background (700,600)": (px(700, 600), (200, 200, 200, 255))}
bad = [f"{k}: {got} instead of {want}" for k, (got, want) in checks.items() if got != want]
print("check-pi-root: snapshot " + ("as expected: " + ", ".join(f"{k} {v[0]}" for k, v in checks.items()) if not bad else "WRONG: " + "; ".join(bad)))
sys.exit(1 if bad else 0)
PY
tests=$(grep -E "tests passed" "$work/test.log" | tail -1)
echo "check-pi-root: root $((t1 - t0)) s, packages $((t2 - t1)) s, build and tests $((t3 - t2)) s ($tests), viewer $((t4 - t3)) s"
