#!/bin/sh
# Adds Vantrim to this user's application menu: its desktop entry, pointing at
# the launcher in this folder, and its icons go under ~/.local/share (or
# $XDG_DATA_HOME). Nothing outside that folder is touched.
#   ./install.sh               add the menu entry and the icons
#   ./install.sh --uninstall   remove them again
set -eu

here=$(dirname "$(readlink -f "$0")")
data=${XDG_DATA_HOME:-$HOME/.local/share}
id=org.vantrim.Vantrim
entry=$data/applications/$id.desktop
icons="48x48/apps/$id.png 256x256/apps/$id.png scalable/apps/$id.svg"

# Desktops notice new entries and icons there by themselves; no cache is
# written, so none is left behind stale.
case ${1:-} in
  --uninstall)
    rm -f "$entry"
    for icon in $icons; do rm -f "$data/icons/hicolor/$icon"; done
    echo "Vantrim's menu entry and icons are removed from $data."
    echo "The program itself stays in $here: delete that folder to remove it."
    exit 0
    ;;
  "") ;;
  *)
    echo "usage: $0 [--uninstall]" >&2
    exit 2
    ;;
esac

# The entry names the launcher by its full path, quoted; a path with characters
# that a desktop entry would have to escape is refused rather than mangled.
case $here in
  *[\"\`\$\\%]* | *"
"*)
    echo "install.sh: the folder's path $here holds one of \" \` \$ \\ % or a line break," >&2
    echo "which a menu entry cannot name as it stands: move the folder and run install.sh again." >&2
    exit 1
    ;;
esac

mkdir -p "$data/applications"
exec_line="Exec=\"$here/vantrim\"" awk '/^Exec=/ { print ENVIRON["exec_line"]; next } { print }' \
  "$here/share/applications/$id.desktop" >"$entry.new"
mv -f "$entry.new" "$entry"
for icon in $icons; do
  mkdir -p "$(dirname "$data/icons/hicolor/$icon")"
  cp -f "$here/share/icons/hicolor/$icon" "$data/icons/hicolor/$icon"
done
echo "Vantrim is in the application menu (entry: $entry)."
echo "Run ./install.sh --uninstall to remove it again."
