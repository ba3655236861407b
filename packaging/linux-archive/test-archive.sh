#!/usr/bin/env bash
# The Linux archive tried as a player on another system would: unpacked in a
# fresh Debian 13 root that has no Qt, only the X11, OpenGL and font
# libraries every desktop has, and started there on a virtual display over a
# sample installation. Its window must show, and its start-up report, read
# off the screen, must list the graphics cache.
# The root is made once by debootstrap (a few minutes; scripts/debian-root.sh)
# and kept in ~/.cache/vantrim/; each run works in a folder of its own in it.
# Needs root for debootstrap, mount and chroot: sudo is used otherwise.
# Usage: test-archive.sh <folder with the archive> <vantrim-make-demo>
set -euo pipefail

dist=$(realpath "$1")
make_demo=$(realpath "$2")
fail() { echo "test-archive: FAILED: $*"; exit 1; }
source "$(dirname "$0")/../../scripts/common.sh"
source "$(dirname "$0")/../../scripts/debian-root.sh"
require_tools debootstrap:debootstrap desktop-file-validate:desktop-file-utils Xvfb:xvfb xwininfo:x11-utils \
  xwd:x11-apps convert:imagemagick tesseract:tesseract-ocr unshare:util-linux

archive=$(ls "$dist"/Vantrim-*-linux-x86_64.tar.gz 2>/dev/null | tail -n 1)
[ -n "$archive" ] || fail "no Linux archive in $dist: run make release first"
name=$(basename "$archive" .tar.gz)

# What a desktop system has, and nothing of Qt: the C and C++ runtimes come
# with the minimal root.
packages=libx11-6,libx11-xcb1,libxcb1,libxcb-icccm4,libxcb-image0,libxcb-keysyms1,libxcb-randr0,libxcb-render0,libxcb-render-util0,libxcb-shape0,libxcb-shm0,libxcb-sync1,libxcb-xfixes0,libxcb-xkb1,libxcb-util1,libsm6,libice6,libgl1,libegl1,libopengl0,libfontconfig1,libfreetype6,fonts-liberation
debian_root trixie debian13-desktop ${packages//,/ } || fail "could not make the Debian 13 root"
"${sudo[@]}" test ! -e "$root/usr/lib/x86_64-linux-gnu/libQt6Core.so.6" || fail "the Debian 13 root has Qt installed"

run=$(mktemp -d "$root/tmp/vantrim-archive.XXXXXX")
inside=${run#"$root"}
xvfb= vantrim=
cleanup() {
  # The program runs under unshare and chroot: found by its unique path.
  [ -n "$vantrim" ] && "${sudo[@]}" pkill -f "$inside/$name/bin/vantrim"
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  "${sudo[@]}" rm -rf --one-file-system "$run"
}
trap cleanup EXIT

"${sudo[@]}" tar -xzf "$archive" -C "$run"
prefix=$("$make_demo" "$run/demo")
mkdir -p "$run/home"
echo "Unpacked $name in the Debian 13 root ($(cat "$root/etc/debian_version")); sample installation in ${prefix#"$root"}"

# install.sh puts the menu entry, naming this launcher, and the icons into
# the user's data folder, and --uninstall takes them away again.
data=$run/data
XDG_DATA_HOME=$data sh "$run/$name/install.sh" >/dev/null || fail "install.sh failed"
entry=$data/applications/org.vantrim.Vantrim.desktop
grep -qxF "Exec=\"$run/$name/vantrim\"" "$entry" || fail "the menu entry does not start $run/$name/vantrim"
desktop-file-validate "$entry" || fail "the installed menu entry is not valid"
[ "$(find "$data/icons" -type f | wc -l)" -eq 3 ] || fail "install.sh did not install the three icons"
XDG_DATA_HOME=$data sh "$run/$name/install.sh" --uninstall >/dev/null || fail "install.sh --uninstall failed"
left=$(find "$data" -type f)
[ -z "$left" ] || fail "install.sh --uninstall left $left"
echo "test-archive: install.sh adds the menu entry and icons, and --uninstall removes them"

# In the root, with its own /proc and /dev in a mount namespace of its own:
# the launcher, as a player starts it.
in_root() {
  root_run "$root" env -i PATH=/usr/bin:/bin HOME="$inside/home" LANG=C.UTF-8 "$@"
}
for file in vantrim vantrim-cli install.sh bin/vantrim bin/vantrim-cli bin/qt.conf Guide.html README.txt LICENSE.txt; do
  [ -f "$run/$name/$file" ] || fail "the archive has no $file"
done
missing=$(in_root env LD_LIBRARY_PATH="$inside/$name/lib" ldd "$inside/$name/bin/vantrim" | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries missing in the Debian 13 root: $missing"

# vantrim-cli as a launcher runs it: no display, no terminal, the prefix in
# WINEPREFIX. Show Files only reads, so the window below still finds the
# cache.
in_root WINEPREFIX="${prefix#"$root"}" "$inside/$name/vantrim-cli" show-cache </dev/null >"$run/cli.txt" 2>&1 ||
  { cat "$run/cli.txt"; fail "vantrim-cli show-cache did not end with 0"; }
grep -q 'strike_at_karkand' "$run/cli.txt" || { cat "$run/cli.txt"; fail "vantrim-cli show-cache did not list the cache"; }
echo "test-archive: vantrim-cli lists the graphics cache without a display"

# The display: the X server's abstract socket reaches into the root.
start_xvfb "$run" -screen 0 1024x768x24

in_root DISPLAY="$DISPLAY" WINEPREFIX="${prefix#"$root"}" "$inside/$name/vantrim" >"$run/vantrim.log" 2>&1 &
vantrim=$!
shown=
for _ in $(seq 300); do
  xwininfo -root -tree >"$run/windows.txt" 2>&1 || true
  if grep -q '"Vantrim"' "$run/windows.txt"; then shown=1; break; fi
  kill -0 "$vantrim" 2>/dev/null || break # ended before showing a window
  sleep 0.1
done
[ -n "$shown" ] || { cat "$run/vantrim.log"; fail "no window \"Vantrim\" within 30 seconds"; }
echo "test-archive: the unpacked program shows its window"
sleep 2 # the first paint

# The start-up report, read off the screen, enlarged for the OCR, which
# reads it as one block of lines.
xwd -root -silent | convert xwd:- -resize 300% -colorspace Gray "$run/screen.png"
tesseract "$run/screen.png" "$run/screen" --psm 6 >/dev/null 2>&1 || true
report=$(tr -s ' \n' ' ' <"$run/screen.txt" 2>/dev/null || true)
for expected in "Dir strike_at_karkand Contains 14 Files To Be Deleted" \
    "Dir gulf_of_oman Contains 9 Files To Be Deleted" "Clean Battlefield 2 Graphics Cache"; do
  case "$report" in
    *"$expected"*) echo "test-archive: the window reads \"... $expected ...\"" ;;
    *) cp "$run/screen.png" "${TMPDIR:-/tmp}/vantrim-archive-screen.png"
       fail "the window does not read \"$expected\" (screen kept as ${TMPDIR:-/tmp}/vantrim-archive-screen.png); OCR read: $report" ;;
  esac
done
echo "test-archive: passed in the Debian 13 root"
