#!/usr/bin/env bash
# Cross-builds for Windows with mingw-w64 and runs under Wine:
#  1. the Win32 pieces on their own (no Qt) and their tests, tests/windows;
#  2. the whole program against a static Qt (windows/build-program.sh), and
#     every Qt Test suite;
#  3. a smoke run of the real Vantrim.exe on an Xvfb display (smoke-run.sh).
# The tests of 1 and 2 run twice, each time in a fresh prefix made for that
# run and removed after (windows/wine-pass.sh): under the host's Wine, with
# the smoke run, and under Debian 13's Wine in a Debian 13 root.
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

# The suites as CTest knows them, each with its environment, working folder
# and time limit, for a runner of our own: CTest's list names the host's Wine
# as their emulator, and the root has no CTest.
work=$(mktemp -d /tmp/vantrim-wine.XXXXXX)
cleanup() {
  # What the run in the Debian 13 root changed belongs to root.
  [ -n "${root_changes:-}" ] && "${sudo[@]}" rm -rf --one-file-system -- "$root_changes"
  rm -rf --one-file-system -- "$work"
}
trap cleanup EXIT
mkdir "$work/list"
(cd "$program" && ctest --show-only=json-v1) | jq -r '.tests[] | (.properties // []) as $p |
  def property($n): ($p | map(select(.name == $n)) | first | .value);
  [.name, (property("TIMEOUT") // 1500 | tostring), (property("WORKING_DIRECTORY") // "."), .command[1]]
    + (property("ENVIRONMENT") // []) | join("\t")' >"$work/list/suites.tsv"
[ -s "$work/list/suites.tsv" ] || { echo "FAIL: CTest lists no test in $program"; exit 1; }

# First under the host's Wine, whose refusals exercise the fallbacks, with the
# smoke run of Vantrim.exe in the same prefix.
JOBS=$jobs bash "$top/windows/wine-pass.sh" "$work/host" "$build" "$work/list/suites.tsv" "on the host" \
  bash "$top/windows/smoke-run.sh" "$program" "$build" "$work/host"

# Then again under Debian 13's Wine, in a Debian 13 root of its own (made once
# and kept in ~/.cache/vantrim/, each run in a fresh overlay of it), where the
# paths newer Wine takes run. The checkout and the build folders appear in
# the root at their own paths.
source "$top/scripts/debian-root.sh"
debian_root trixie debian13-wine wine wine64 fonts-liberation fonts-dejavu-core ||
  { echo "FAIL: could not make the Debian 13 root with Wine"; exit 1; }
root_changes=$work/root
binds=(--bind "$top" "$top" --bind "$work/list" "$work/list")
for folder in "$build" "$program"; do
  case "$folder/" in "$top"/*) ;; *) binds+=(--bind "$folder" "$folder") ;; esac
done
root_run --fresh "$root_changes" "${binds[@]}" "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 JOBS="$jobs" \
  bash "$top/windows/wine-pass.sh" /tmp/vantrim-wine "$build" "$work/list/suites.tsv" \
  "in a Debian $(cat "$root/etc/debian_version") root"
