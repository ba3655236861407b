#!/usr/bin/env bash
# Packs a folder into a zip or a gzipped tar archive that holds the same bytes
# whenever and wherever it is made: the folder's name is the archive's top
# folder, names are in byte order, every time stamp is SOURCE_DATE_EPOCH (the
# commit's time when unset), owners are 0, and permissions come from the
# executable bits alone. The archive is written beside its final name and
# renamed there when whole, so a failure leaves nothing half-written.
# Usage: pack-archive.sh zip|tar.gz <archive> <folder>
set -euo pipefail

format=$1
archive=$(realpath -m "$2")
folder=$(realpath "$3")
parent=$(dirname "$folder")
name=$(basename "$folder")
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$folder" log -1 --format=%ct 2>/dev/null || date +%s)}

source "$(dirname "$0")/common.sh"
require_tools zip:zip gzip:gzip tar:tar

chmod -R u=rwX,go=rX "$folder"
find "$folder" -exec touch -h -d "@$epoch" {} +

mkdir -p "$(dirname "$archive")"
partial=$(mktemp "$archive.partial.XXXXXX")
trap 'rm -f "$partial"' EXIT
case $format in
  zip)
    # -X leaves out owners and extra time fields; DOS times are local: UTC.
    rm -f "$partial"
    (cd "$parent" && find "$name" -type f | LC_ALL=C sort |
       TZ=UTC zip -q -X -9 "$partial" -@)
    ;;
  tar.gz)
    tar -C "$parent" --sort=name --format=gnu --mtime="@$epoch" \
        --owner=0 --group=0 --numeric-owner -cf - "$name" | gzip -9n >"$partial"
    ;;
  *) echo "pack-archive: unknown format $format" >&2; exit 2 ;;
esac
chmod 644 "$partial"
mv -f "$partial" "$archive"
trap - EXIT
