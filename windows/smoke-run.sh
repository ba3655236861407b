#!/usr/bin/env bash
# Smoke run of the real Vantrim.exe under Wine on an Xvfb display, with the
# windows platform plugin: the game's folders are found through the two
# registry values that wine-prefix.sh stored with Wine's reg tool; the window
# must appear with its client area of 562 x 553, its start-up report must name
# the cache's subfolders, and closing it must end the process with code 0.
# Then vantrim-cli.exe cleans the cache while a file in it is held open.
# A screenshot is kept in <program build>/smoke/ and its path printed.
# Usage (from wine-pass.sh, in its prefix):
#   smoke-run.sh <program build folder> <pieces build folder> <work folder>
set -euo pipefail

program=$1
pieces=$2
work=$3
exe="$program/Vantrim.exe"
check="$pieces/vantrim-window-check.exe"
shots="$program/smoke"
mkdir -p "$shots"

# The per-user folder that "Personal" names, with two cache subfolders.
personal_unix="$WINEPREFIX/drive_c/users/Player/Documents/Battlefield 2"
for map in Karkand:3 Oman:5; do
  dir="$personal_unix/mods/bf2/cache/${map%%:*}"
  mkdir -p "$dir"
  for i in $(seq 1 "${map##*:}"); do printf 'shader' >"$dir/shader$i.cache"; done
done

echo "Smoke run of Vantrim.exe on a virtual display"
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/wine-prefix.sh"
start_xvfb "$work" -screen 0 1024x768x24 -nolisten tcp
# The prefix's desktop process started without a display for the tests
# before; a new one must start on this display, under a new wineserver that
# stays up while the program and the window check start side by side.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wine_server_up

vantrim=
stop() {
  [ -n "$vantrim" ] && kill "$vantrim" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT

# The program file's version resource names the project's version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$program/CMakeCache.txt")
shown_version=$(wine "$check" version "$(winepath -w "$exe")" | tr -d '\r')
[ "$shown_version" = "$version" ] ||
  { echo "smoke run: FAILED: Vantrim.exe's version resource says \"$shown_version\", the project $version"; exit 1; }
echo "smoke run: Vantrim.exe's version resource says $version"

start=$(date +%s%N)
wine "$exe" >"$work/vantrim.log" 2>&1 &
vantrim=$!

if ! wine "$check" wait 120 562 553 >"$work/window.txt"; then
  cat "$work/window.txt" "$work/vantrim.log"
  xwininfo -root -tree | grep -i '\.exe' || true
  xwd -root -silent | convert xwd:- "$shots/vantrim-wine-failed.png" && echo "smoke run: screen saved as $shots/vantrim-wine-failed.png"
  echo "smoke run: FAILED: no window \"Vantrim\" of 562 x 553"
  exit 1
fi
cat "$work/window.txt"
# "... client area 562 x 553 at X,Y": where the client area lies on the screen.
origin=$(sed -n 's/.* at \([0-9-]*\),\([0-9-]*\).*/+\1+\2/p' "$work/window.txt" | tail -n 1)
shown=$(date +%s%N)
echo "smoke run: start-up to a shown window took $(( (shown - start) / 1000000 )) ms under Wine"
sleep 2 # let the first paint land before the screenshot

shot="$shots/vantrim-wine.png"
xwd -root -silent | convert xwd:- "$shot"
echo "smoke run: screenshot saved as $shot"

# The start-up report, read off the screen: the pane's text in the picture,
# enlarged for the OCR.
convert "$shot" -crop "562x553$origin" +repage -resize 300% -colorspace Gray "$work/report.png"
tesseract "$work/report.png" "$work/report" >/dev/null 2>&1 || true
report=$(tr -s ' \n' ' ' <"$work/report.txt" 2>/dev/null || true)
# The buttons' light text must stand out from their faces to be read at all.
for expected in "Karkand Contains 3 Files" "Oman Contains 5 Files" "Show Files" "Cleanse Files"; do
  case "$report" in
    *"$expected"*) echo "smoke run: the window reads \"... $expected ...\"" ;;
    *) echo "smoke run: FAILED: the window does not read \"$expected\"; OCR read: $report"; exit 1 ;;
  esac
done

wine "$check" close
code=0
wait "$vantrim" || code=$?
vantrim=
[ "$code" -eq 0 ] || { cat "$work/vantrim.log"; echo "smoke run: FAILED: Vantrim.exe ended with code $code"; exit 1; }
echo "smoke run: closed, exit code 0"

# vantrim-cli.exe, as a shortcut or a batch file starts it: a console
# program with its own version resource. Its cleanse-cache runs while
# another process holds a cache file open, as the running game does: that
# file and its folder are left and named, the rest is deleted, the words of
# the box go to standard error and the status says items were left. Once
# the file is let go, a second run deletes the rest.
cli="$program/vantrim-cli.exe"
shown_version=$(wine "$check" version "$(winepath -w "$cli")" | tr -d '\r')
[ "$shown_version" = "$version" ] ||
  { echo "smoke run: FAILED: vantrim-cli.exe's version resource says \"$shown_version\", the project $version"; exit 1; }
cache_unix="$personal_unix/mods/bf2/cache"
held="$cache_unix/Karkand/shader1.cache"
release="$work/release-held-file"
rm -f "$release"
wine "$check" hold "$(winepath -w "$held")" "$(winepath -w "$release")" >"$work/hold.txt" 2>&1 &
holder=$!
for _ in $(seq 300); do grep -q held "$work/hold.txt" 2>/dev/null && break; sleep 0.1; done
grep -q held "$work/hold.txt" || { cat "$work/hold.txt"; echo "smoke run: FAILED: could not hold $held open"; exit 1; }

cli_run() { WINEDEBUG=-all wine "$cli" "$@" </dev/null >"$work/cli.out" 2>"$work/cli.err"; }
cli_failed() {
  echo "--- standard output:"; tr -d '\r' <"$work/cli.out"
  echo "--- standard error:"; tr -d '\r' <"$work/cli.err"
  echo "smoke run: FAILED: vantrim-cli.exe cleanse-cache $*"; exit 1
}
code=0
cli_run cleanse-cache || code=$?
touch "$release"
wait "$holder" || true
[ "$code" -eq 1 ] || cli_failed "ended with $code while a file was held open, not 1"
grep -q 'Could Not Delete:  shader1.cache' "$work/cli.out" || cli_failed "did not name the file held open"
grep -q 'Deleted Directory: Oman' "$work/cli.out" || cli_failed "did not delete the folder nothing held"
grep -q 'Could Not Be Deleted' "$work/cli.err" || cli_failed "did not say on standard error what was left"
[ -f "$held" ] && [ ! -e "$cache_unix/Oman" ] || cli_failed "left other than the file held open and its folder"
echo "smoke run: vantrim-cli.exe cleanse-cache left the file held open, named it, and ended with 1"

code=0
cli_run cleanse-cache || code=$?
[ "$code" -eq 0 ] || cli_failed "ended with $code once the file was let go, not 0"
[ -z "$(ls -A "$cache_unix")" ] || cli_failed "left $(ls -A "$cache_unix") once the file was let go"
echo "smoke run: vantrim-cli.exe cleanse-cache deleted the rest once the file was let go"
