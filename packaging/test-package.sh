#!/usr/bin/env bash
# test-package.sh <build dir> <app id> <vantrim-make-demo> <version> <package version> <Windows manifest>
# Builds the Debian package from the build folder, checks its control fields
# and lintian's verdict (no errors), unpacks it with dpkg -x into a
# throw-away root and starts the program installed there on a virtual
# display (Xvfb) over a sample installation, until its main window shows.
set -euo pipefail
# Every tool first: lintian's verdict is read from its log, which without
# lintian would hold no error and pass.
source "$(dirname "$0")/../scripts/common.sh"
require_tools cpack:cmake dpkg-deb:dpkg lintian:lintian zcat:gzip xvfb-run:xvfb xauth:xauth xwininfo:x11-utils
build=$1 id=$2 make_demo=$3 version=$4 package_version=$5 manifest=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrim-package.XXXXXX")
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/vantrim_*.deb)
echo "package: $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
for field in Maintainer Description Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field"
done
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends does not name the Qt libraries"
dpkg-deb -f "$deb" Depends | grep -q 'fonts-liberation' || fail "Depends does not name the layout's fonts"
# Nothing shipped names an address that does not exist.
! dpkg-deb -f "$deb" | grep -q 'example\.' || fail "a control field names an example address"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"

root=$work/root
dpkg -x "$deb" "$root"

# One version everywhere: the package and its changelog entry (with the
# Debian release it was built for), the AppStream release, the manual page
# and the Windows program's manifest.
[ "$(dpkg-deb -f "$deb" Version)" = "$package_version" ] || fail "package version $(dpkg-deb -f "$deb" Version), not $package_version"
case $package_version in "$version" | "$version"+*) ;; *) fail "package version $package_version is not of $version" ;; esac
zcat "$root/usr/share/doc/vantrim/changelog.gz" | head -n 1 | grep -qF "vantrim ($package_version)" \
  || fail "the changelog's entry is not $package_version"
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" \
  || fail "the AppStream release is not $version"
zcat "$root/usr/share/man/man6/vantrim.6.gz" | head -n 1 | grep -qF "\"Vantrim $version\"" \
  || fail "the manual page does not name $version"
grep -qF "name=\"Vantrim\" version=\"$version.0\"" "$manifest" || fail "the Windows manifest is not $version.0"
for file in usr/bin/vantrim "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/48x48/apps/$id.png" "usr/share/icons/hicolor/256x256/apps/$id.png" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" usr/share/doc/vantrim/copyright \
    usr/share/doc/vantrim/Guide.html; do
  [ -f "$root/$file" ] || fail "not installed: $file"
done

# The console program comes along, with its manual page, and runs as
# installed, without a display.
[ -f "$root/usr/bin/vantrim-cli" ] || fail "not installed: usr/bin/vantrim-cli"
zcat "$root/usr/share/man/man6/vantrim-cli.6.gz" | head -n 1 | grep -qF "\"Vantrim $version\"" \
  || fail "the manual page of vantrim-cli does not name $version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/vantrim-cli" --version </dev/null)" = "vantrim-cli $version" ] \
  || fail "the installed vantrim-cli does not give its version"

prefix=$("$make_demo" "$work/demo")
mkdir -p "$work/home"
# A display of its own, off any screen: the window must reach the X server.
export HOME=$work/home WINEPREFIX=$prefix ROOT=$root QT_QPA_PLATFORM=xcb
# Built with AddressSanitizer: the X keyboard library hands strndup a buffer
# without a NUL and its exact length, which strict string checks report.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$ROOT/usr/bin/vantrim" & pid=$!
  for _ in $(seq 1 300); do
    if xwininfo -root -tree | grep -q "\"Vantrim\""; then
      echo "the installed program shows its window"
      kill $pid; wait $pid 2>/dev/null; exit 0
    fi
    kill -0 $pid 2>/dev/null || { echo "the installed program ended"; exit 1; }
    sleep 0.1
  done
  echo "no window within 30 seconds"; kill $pid; exit 1
' || fail "the installed program did not show its window"
