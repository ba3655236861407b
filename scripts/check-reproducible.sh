#!/usr/bin/env bash
# Builds the release of the checked-out commit twice, each time in a fresh
# clone in a folder of its own (of different path lengths), one after the
# other, and compares every file byte for byte. Any difference is listed by
# diffoscope, file by file, and fails the check.
# Usage: check-reproducible.sh        (the clones are removed afterwards;
#        KEEP=1 keeps them and prints where)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/common.sh"
require_tools diffoscope:diffoscope-minimal
commit=$(git -C "$top" rev-parse HEAD)
[ -z "$(git -C "$top" status --porcelain)" ] ||
  echo "check-reproducible: the working tree has changes; the commit $commit is checked, without them"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrim-reproducible.XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
first=$work/a
second=$work/second-build-elsewhere

for clone in "$first" "$second"; do
  git clone -q --no-local "$top" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  echo "== Release of $commit in $clone ($(date -u +%T))"
  JOBS=${JOBS:-$(nproc)} bash "$clone/scripts/make-release.sh" >"$clone.log" 2>&1 ||
    { tail -n 40 "$clone.log"; echo "check-reproducible: the release in $clone failed"; exit 1; }
done

different=0
names() { (cd "$1" && find . -type f | LC_ALL=C sort); }
if [ "$(names "$first/dist")" != "$(names "$second/dist")" ]; then
  diff <(names "$first/dist") <(names "$second/dist") || true
  echo "check-reproducible: the two releases hold different files"
  different=1
fi
while read -r file; do
  if cmp -s "$first/dist/$file" "$second/dist/$file"; then
    echo "identical: $file ($(sha256sum <"$first/dist/$file" | cut -c1-16)...)"
  else
    echo "DIFFERENT: $file"
    diffoscope --no-progress --text - \
      "$first/dist/$file" "$second/dist/$file" | head -c 300000 || true
    different=1
  fi
done < <(cd "$first/dist" && find . -type f | LC_ALL=C sort | sed 's|^\./||')

[ -n "${KEEP:-}" ] && echo "The two builds are kept in $work"
if [ "$different" -ne 0 ]; then
  echo "check-reproducible: FAILED: two builds of $commit differ"
  exit 1
fi
echo "check-reproducible: two builds of $commit give identical bytes"
