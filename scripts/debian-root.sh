# Debian roots for the tests that try the program as a player of that release
# has it. Each is made once by debootstrap with Debian's own defaults (its
# default mirror, then apt's sources inside the root) and kept in
# ~/.cache/vantrim/, named by its release and its packages, so a changed
# package list makes a new root and the old one is never reused. Sourced;
# needs root for debootstrap, mount and chroot (sudo is used otherwise).

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
debian_root_cache=${XDG_CACHE_HOME:-$HOME/.cache}/vantrim

# debian_root <codename> <label> [package...]
# Sets root to a root of that release with the packages installed (and what
# they depend on, without recommends), making it the first time.
debian_root() {
  local codename=$1 label=$2
  shift 2
  root=$debian_root_cache/$label-$(echo "$codename $*" | sha256sum | cut -c1-12)
  [ -x "$root/usr/bin/env" ] && return 0
  echo "Making a Debian $codename root in $root (once)"
  mkdir -p "$debian_root_cache"
  local partial
  partial=$(mktemp -d "$root.partial.XXXXXX")
  {
    "${sudo[@]}" debootstrap --variant=minbase "$codename" "$partial" &&
      if [ $# -gt 0 ]; then
        root_run "$partial" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
          sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" && apt-get clean' sh "$@"
      fi
  } >"$partial.log" 2>&1 || {
    tail -n 30 "$partial.log"
    "${sudo[@]}" rm -rf --one-file-system "$partial" "$partial.log"
    echo "$(basename "$0"): could not make the Debian $codename root" >&2
    return 1
  }
  rm -f "$partial.log"
  "${sudo[@]}" mv "$partial" "$root"
}

# root_run [--bind <folder>]... <root> <command> [argument...]
# Runs the command chrooted in the root, with its own /proc and /dev in a
# mount namespace of its own, so nothing stays mounted afterwards. Each
# folder named by --bind appears in the root at its own path.
root_run() {
  local binds=()
  while [ "${1:-}" = --bind ]; do
    binds+=("$(realpath "$2")")
    shift 2
  done
  local run_root=$1
  shift
  "${sudo[@]}" unshare --mount --propagation private sh -c '
    root=$1 binds=$2
    shift 2
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" || exit 1
    while [ "$binds" -gt 0 ]; do
      mkdir -p "$root$1" && mount --rbind "$1" "$root$1" || exit 1
      binds=$((binds - 1))
      shift
    done
    exec chroot "$root" "$@"
  ' sh "$run_root" "${#binds[@]}" "${binds[@]}" "$@"
}
