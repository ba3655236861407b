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
  # The root's / is open to every user, as a system's is: the tests that run
  # a program as a second user need that. (A root made before this was
  # mktemp's private folder.)
  if [ -x "$root/usr/bin/env" ]; then
    "${sudo[@]}" chmod 755 "$root"
    return 0
  fi
  echo "Making a Debian $codename root in $root (once)"
  mkdir -p "$debian_root_cache"
  local partial
  partial=$(mktemp -d "$root.partial.XXXXXX")
  chmod 755 "$partial"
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

# root_run [--fresh <folder>] [--bind <folder> <path inside>]... [--user <uid:gid>] <root> <command> [argument...]
# Runs the command chrooted in the root, with its own /proc and /dev in a
# mount namespace of its own, so nothing stays mounted afterwards. The root
# is bound onto itself, so that its / is a mount point as a system's is.
#   --fresh <folder>  the root as it was made, with whatever the command
#                     changes kept in <folder> (an overlay), never in the root
#                     itself: a fresh system each time <folder> starts empty
#   --bind <folder> <path inside>  a folder of this machine seen in the root
#   --user <uid:gid>  the command runs as that user, not as root
root_run() {
  local fresh= binds= user=0:0
  while :; do
    case $1 in
      --fresh) fresh=$2; shift 2 ;;
      --bind) binds+="$2"$'\n'"$3"$'\n'; shift 3 ;;
      --user) user=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local run_root=$1
  shift
  "${sudo[@]}" unshare --mount --propagation private sh -c '
    root=$1 fresh=$2 binds=$3 user=$4; shift 4
    if [ -n "$fresh" ]; then
      mkdir -p "$fresh/changes" "$fresh/overlay-work" "$fresh/root" &&
        mount -t overlay overlay -o "lowerdir=$root,upperdir=$fresh/changes,workdir=$fresh/overlay-work" "$fresh/root" ||
        exit 1
      root=$fresh/root
    else
      mount --bind "$root" "$root" || exit 1
    fi
    printf "%s" "$binds" | while IFS= read -r folder && IFS= read -r inside; do
      mkdir -p "$root$inside" && mount --bind "$folder" "$root$inside" || exit 1
    done || exit 1
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && exec chroot --userspec="$user" "$root" "$@"
  ' sh "$run_root" "$fresh" "$binds" "$user" "$@"
}
