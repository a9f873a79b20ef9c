# A clean minbase Debian root for the package checks, from a cached tarball (made with
# debootstrap the first time), with apt told that old Release files are fine (the
# mirror's may be past their Valid-Until date on these machines). Sourced.
#   make_clean_root ROOT RELEASE CACHE MIRROR LOG
make_clean_root() {
  local root=$1 release=$2 cache=$3 mirror=$4 log=$5
  if [ -f "$cache/$release-minbase.tar" ]; then
    mkdir -p "$root"
    tar -xf "$cache/$release-minbase.tar" -C "$root"
  else
    debootstrap --variant=minbase "$release" "$root" "$mirror" >"$log" 2>&1 || { tail -20 "$log"; return 1; }
    tar -cf "$cache/$release-minbase.tar" -C "$root" .
  fi
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99depthview-valid-until"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}

# A root that passed its checks is not needed again, and each one is over a gigabyte:
# unmount what is mounted in it and remove it, so the checks' disk use stays that of one.
#   remove_clean_root ROOT
remove_clean_root() {
  local root=$1 point
  [ -d "$root" ] || return 0
  # Deepest mounts first.
  while read -r point; do
    umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
  done < <(awk -v root="$(realpath "$root")" 'index($2, root "/") == 1 {print $2}' /proc/mounts | sort -r)
  rm -rf --one-file-system "$root"
}
