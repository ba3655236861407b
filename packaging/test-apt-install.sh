#!/usr/bin/env bash
# A Debian package tried as a new player of its release would: in a fresh
# root of that release, `apt install ./<package>` brings in what it needs
# from the release's own archive, and the installed `vantrim` then shows its
# window on a virtual display over a sample installation.
# The release's minimal root is made once by debootstrap and kept in
# ~/.cache/vantrim/ (scripts/debian-root.sh); each run sees it as it was
# made, its own changes kept apart and thrown away, so nothing of a build or
# an earlier run is in it. The packages apt fetches are kept beside it for
# the next run. Needs root for debootstrap, mount and chroot (sudo otherwise).
# Usage: test-apt-install.sh <codename> <package> <vantrim-make-demo>
set -euo pipefail

codename=$1
package=$(realpath "$2")
make_demo=$(realpath "$3")
fail() { echo "test-apt-install: FAILED: $*"; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/common.sh"
source "$top/scripts/debian-root.sh"
require_tools debootstrap:debootstrap unshare:util-linux Xvfb:xvfb xwininfo:x11-utils dpkg-deb:dpkg

debian_root "$codename" "debian-$codename-minimal" || fail "could not make the $codename root"
release=$(. "$root/etc/os-release" && echo "$VERSION_ID")
# The package names the release it was built on.
version=$(dpkg-deb -f "$package" Version)
case $version in *+deb"$release") ;; *) fail "$(basename "$package") ($version) is not a package for Debian $release" ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrim-apt.XXXXXX")
files=$work/files # seen in the root at the same path
system=$work/system
xvfb= pidfile=$files/vantrim.pid
cleanup() {
  [ -s "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  "${sudo[@]}" rm -rf --one-file-system "$work"
}
trap cleanup EXIT
mkdir -p "$files/home"
cp "$package" "$files/"
apt_cache=$debian_root_cache/apt-archives-$codename
mkdir -p "$apt_cache"

in_fresh_root() {
  root_run --fresh "$system" --bind "$files" "$files" --bind "$apt_cache" /var/cache/apt/archives "$root" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$files/home" LANG=C.UTF-8 "$@"
}

echo "Installing $(basename "$package") with apt in a fresh Debian $(cat "$root/etc/debian_version") root"
# As a player would: apt's defaults, recommended packages too. dpkg skips
# its syncs to disk, which only slow a system thrown away afterwards.
in_fresh_root DEBIAN_FRONTEND=noninteractive sh -c '
  apt-get update -qq && apt-get install -y -q -o DPkg::Options::=--force-unsafe-io "$1" && apt-get autoclean -qq
' sh "$files/$(basename "$package")" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt could not install $(basename "$package")"; }
grep -E '^(Setting up vantrim|[0-9]+ upgraded)' "$work/apt.log" || true

prefix=$("$make_demo" "$files/demo")
start_xvfb "$work" -screen 0 1024x768x24
# The program as a player starts it, from the path; its process id comes
# back through the shared folder, so it can be stopped.
in_fresh_root DISPLAY="$DISPLAY" WINEPREFIX="$prefix" PIDFILE="$pidfile" \
  sh -c 'echo $$ >"$PIDFILE" && exec vantrim' >"$work/vantrim.log" 2>&1 &
shown=
for _ in $(seq 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Vantrim"'; then shown=1; break; fi
  kill -0 $! 2>/dev/null || break # ended before showing a window
  sleep 0.1
done
[ -n "$shown" ] || { cat "$work/vantrim.log"; fail "the installed vantrim showed no window within 30 seconds"; }
echo "test-apt-install: the installed vantrim shows its window in Debian $release"
