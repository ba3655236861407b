#!/usr/bin/env bash
# Cross-builds for Windows with mingw-w64 and runs under Wine, in a fresh
# prefix made for this run and removed after:
#  1. the Win32 pieces on their own (no Qt) and their tests, tests/windows;
#  2. the whole program against a static Qt (windows/build-program.sh), and
#     every Qt Test suite through CTest, with Wine as CTest's emulator;
#  3. a smoke run of the real Vantrim.exe on an Xvfb display (smoke-run.sh).
# Usage: windows/run-tests.sh [pieces build folder] [program build folder]
#        (defaults: build/windows and build-windows)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build/windows}")
program=$(realpath -m "${2:-$top/build-windows}")
jobs=${JOBS:-2}

cmake -S "$top/windows" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/windows/mingw-w64.cmake" >/dev/null
cmake --build "$build" -j "$jobs"
JOBS=$jobs bash "$top/windows/build-program.sh" "$program"

# The release zip holds the program, vantrim-cli.exe, its read-me, the guide
# and the licences.
zip=$(ls "$top"/dist/Vantrim-*-windows-x64.zip | tail -n 1)
listing=$(unzip -Z1 "$zip")
for file in Vantrim.exe vantrim-cli.exe README.txt Guide.html LICENSE.txt Qt-LGPL-3.0.txt Qt-GPL-3.0.txt; do
  grep -qx "Vantrim-[0-9.]*-windows-x64/$file" <<<"$listing" || { echo "FAIL: $(basename "$zip") has no $file"; exit 1; }
done
echo "$(basename "$zip") holds the program, its read-me, the guide and the licences"

# Wine writes into the prefix and into $HOME: give it both, in a folder of
# our own, and no display.
work=$(mktemp -d /tmp/vantrim-wine.XXXXXX)
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME"

cleanup() {
  [ -n "${swapper:-}" ] && kill "$swapper" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  # The prefix links to / (dosdevices/z:); rm never follows links, and stays
  # on this file system besides.
  rm -rf --one-file-system -- "$work"
}
trap cleanup EXIT

echo "Booting a Wine prefix in $WINEPREFIX"
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }

# The two values the program reads, stored by Wine's own reg tool: InstallDir
# in the 32-bit view, where the 32-bit game keeps it.
export VANTRIM_TEST_INSTALLDIR='C:\Program Files (x86)\EA GAMES\Battlefield 2'
export VANTRIM_TEST_PERSONAL='C:\users\Player\Documents'
wine reg add 'HKLM\Software\Electronic Arts\EA Games\Battlefield 2' /v InstallDir /d "$VANTRIM_TEST_INSTALLDIR" /f /reg:32 >/dev/null
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal /d "$VANTRIM_TEST_PERSONAL" /f >/dev/null
# The shell's Documents folder, which the program asks first, is the same
# folder, and exists: as on Windows, the shell and "Personal" agree.
mkdir -p "$WINEPREFIX/drive_c/users/Player/Documents"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' /v Personal /t REG_EXPAND_SZ /d "$VANTRIM_TEST_PERSONAL" /f >/dev/null

# Caches holding folder links (tests/windows/tst_links.cpp shows the layout).
# Wine cannot make a junction, but shows a host symbolic link to a folder as
# a reparse point, as Windows shows a junction.
links="$WINEPREFIX/drive_c/vantrim-links"
mkdir -p "$links/outside/deeper" "$links/outside-empty" "$links/cache/plain" "$links/cache/holder" "$links/logo/real"
printf 'a' >"$links/outside/a.txt"
printf 'b' >"$links/outside/b.txt"
printf 'c' >"$links/outside/deeper/c.txt"
printf '1' >"$links/cache/plain/1.dds"
printf '2' >"$links/cache/plain/2.dds"
printf '3' >"$links/cache/holder/3.dds"
printf 't' >"$links/cache/top.txt"
printf 'x' >"$links/logo/real/x.tga"
ln -s ../../outside "$links/cache/holder/inner"
ln -s ../../outside-empty "$links/cache/holder/inner-empty"
ln -s ../outside "$links/cache/linked"
ln -s ../outside-empty "$links/cache/linked-empty"
ln -s ../outside "$links/logo/linked"
ln -s ../outside-empty "$links/logo/linked-empty"
# Links below the game's folders (tst_fence.cpp).
f="$links/fence"
mkdir -p "$f/perUser/Profiles" "$f/install"
ln -s ../../outside "$f/perUser/mods"
ln -s ../../../outside "$f/perUser/Profiles/0001"
ln -s ../../outside "$f/install/bf2"
# Links where temporary files go (tst_linksafety.cpp). Wine cannot make a
# link, so the host makes them, and a host process puts links in the race
# folder's temporary names and takes them away while the tests run. Only
# links to folders: Wine shows a host link to a file as the file itself.
w="$links/writes"
mkdir -p "$w/rewrite-folder-link" "$w/copy-folder-link" "$w/race"
ln -s ../../outside "$w/rewrite-folder-link/General.conbak"
ln -s ../../outside "$w/copy-folder-link/Video.con.part"
(
  set +e
  i=0
  while [ -d "$w/race" ]; do
    for name in General.conbak Video.con.part; do
      if [ $((i % 2)) = 0 ]; then
        ln -s ../../outside "$w/race/$name" 2>/dev/null
      elif [ -L "$w/race/$name" ]; then
        rm -f "$w/race/$name"
      fi
    done
    i=$((i + 1))
  done
) &
swapper=$!
# A link in the folder tst_heldfiles.cpp makes the current one, named like a
# folder of the cache it deletes.
mkdir -p "$links/cwd"
ln -s ../outside "$links/cwd/inner"
export VANTRIM_LINK_FIXTURE='C:\vantrim-links'

# The last line of the run reads "N passed, N failed".
wine "$build/vantrim-windows-tests.exe"

echo "The Qt Test suites under Wine"
(cd "$program" && ctest --output-on-failure -j "$jobs")

bash "$top/windows/smoke-run.sh" "$program" "$build" "$work"
