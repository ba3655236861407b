#!/usr/bin/env bash
# Makes the player's guide into one HTML file that needs nothing beside it:
# its pictures are embedded as data: URIs and its style sheet is inline, so
# it refers to no other file and no address. The same guide and pictures
# give the same bytes.
#
#   bash scripts/make-guide-html.sh <guide.md> <output.html>
#
# Pictures are found relative to the guide's folder; one that is missing
# fails the run. The page's title is the guide's first heading. Quotation
# marks are kept as they are typed, so the program's texts quoted in the
# guide stay character for character. The output is written under a
# temporary name beside it and renamed at the end, so a failure leaves no
# half-written file.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <guide.md> <output.html>" >&2
  exit 2
fi
guide=$1
output=$2

source "$(dirname "$0")/common.sh"
require_tools pandoc:pandoc
if [ ! -f "$guide" ]; then
  echo "$0: no guide at $guide" >&2
  exit 1
fi

title=$(sed -n 's/^# //p' "$guide" | head -n 1)
if [ -z "$title" ]; then
  echo "$0: $guide has no first heading (a line starting with '# ') to take the title from" >&2
  exit 1
fi

temporary=$(mktemp "$(dirname -- "$output")/.$(basename -- "$output").XXXXXX")
trap 'rm -f -- "$temporary"' EXIT

pandoc --from=markdown-smart --to=html5 --standalone --self-contained --fail-if-warnings \
  --resource-path="$(dirname -- "$guide")" \
  --metadata pagetitle="$title" --metadata lang=en \
  --output="$temporary" "$guide"

chmod 644 "$temporary"
mv -f -- "$temporary" "$output"
trap - EXIT
