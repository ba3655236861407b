#!/usr/bin/env bash
# One run of the Windows tests under the Wine found on PATH, in a fresh
# prefix in <work folder> that is removed after: the Win32 pieces' tests,
# then every Qt Test suite of the list (windows/wine-prefix.sh describes it),
# then, if given, a command in the same prefix (the host's smoke run).
# run-tests.sh starts it on the host and in the Debian 13 root.
# Usage: wine-pass.sh <work folder> <pieces build folder> <suite list> <where> [command...]
#        <where> names the Wine's place in the messages, e.g. "on the host".
set -uo pipefail

work=$1
pieces=$2
suites=$3
where=$4
shift 4
jobs=${JOBS:-2}
source "$(dirname "$0")/wine-prefix.sh"

version=$(wine_version)
[ -n "$version" ] || { echo "wine-pass: no Wine $where"; exit 1; }
echo "=== The Windows tests under $version, $where ==="

cleanup() {
  wine_prefix_down
  # The prefix links to / (dosdevices/z:); rm never follows links, and stays
  # on this file system besides.
  rm -rf --one-file-system -- "$work"
}
trap cleanup EXIT
mkdir -p "$work"
wine_prefix_up "$work" || exit 1
wine_fixtures || exit 1

# The last line of the pieces' run reads "N passed, N failed". What Wine
# says on stderr is shown only when they fail.
echo "The Win32 pieces under $version"
mkdir -p "$work/logs"
wine "$pieces/vantrim-windows-tests.exe" 2>"$work/logs/pieces.stderr" || {
  sed 's/\r$//' "$work/logs/pieces.stderr"
  echo "Under $version: the Win32 pieces' tests FAILED"
  exit 1
}

echo "The Qt Test suites under $version"
wine_suites "$suites" "$jobs" "$work/logs" || exit 1

if [ $# -gt 0 ]; then
  "$@" || exit 1
fi
