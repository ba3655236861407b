#!/usr/bin/env bash
# Makes the Linux archive Vantrim-<version>-linux-x86_64.tar.gz from a native
# build: the program and vantrim-cli with the Qt libraries and plugins they
# need, a launcher for each, the desktop entry and icons with install.sh, the
# player's guide, a read-me and the licences.
# Left out are the libraries every desktop system has, and whatever those
# load in turn: the C library and the compiler's C++ runtime, X11 and xcb,
# OpenGL, fontconfig and freetype.
# Usage: make-archive.sh <build folder> <output folder>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
out=$(realpath -m "$2")

source "$top/scripts/common.sh"
require_tools qtpaths6:qt6-base-dev-tools objdump:binutils strip:binutils dpkg-query:dpkg

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "make-archive: no project version in $build/CMakeCache.txt" >&2; exit 1; }
name=Vantrim-$version-linux-x86_64
stage=$build/linux-archive
root=$stage/$name
rm -rf "$stage"
mkdir -p "$root/bin" "$root/lib" "$root/plugins" "$root/licenses"

strip -o "$root/bin/vantrim" "$build/vantrim"
strip -o "$root/bin/vantrim-cli" "$build/vantrim-cli"
# Qt looks for its plugins beside the program's folder, not where Debian's Qt
# keeps them.
printf '[Paths]\nPrefix = ..\nPlugins = plugins\n' >"$root/bin/qt.conf"

# The X11 platform with its OpenGL bridges, the input methods (compose keys,
# IBus) and the desktop portal's theme (file dialogs in sandboxes).
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS)
for plugin in platforms/libqxcb.so platforms/libqoffscreen.so \
    xcbglintegrations/libqxcb-glx-integration.so xcbglintegrations/libqxcb-egl-integration.so \
    platforminputcontexts/libcomposeplatforminputcontextplugin.so \
    platforminputcontexts/libibusplatforminputcontextplugin.so \
    platformthemes/libqxdgdesktopportal.so; do
  [ -f "$plugins/$plugin" ] || continue
  mkdir -p "$root/plugins/$(dirname "$plugin")"
  strip --strip-unneeded -o "$root/plugins/$plugin" "$plugins/$plugin"
done

# What the system brings: these libraries by name, and what they load.
system_name='^(ld-linux.*|libc|libm|libdl|libpthread|librt|libresolv|libutil|libanl|libmvec|libnsl|libBrokenLocale|libstdc\+\+|libgcc_s|libX.*|libxcb.*|libICE|libSM|libGL.*|libEGL|libOpenGL|libfontconfig|libfreetype)\.so'
resolved() { ldd "$1" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }'; }
needed=$(for elf in "$root/bin/vantrim" "$root/bin/vantrim-cli" $(find "$root/plugins" -name '*.so'); do resolved "$elf"; done | sort -u)
declare -A system=()
while read -r soname path; do
  [[ $soname =~ $system_name ]] || continue
  system[$soname]=1
  while read -r dep _; do system[$dep]=1; done < <(resolved "$path")
done <<<"$needed"

declare -A bundled=()
while read -r soname path; do
  [ -n "${system[$soname]:-}" ] || bundled[$soname]=$path
done <<<"$needed"

for soname in $(printf '%s\n' "${!bundled[@]}" | LC_ALL=C sort); do
  path=$(readlink -f "${bundled[$soname]}")
  strip --strip-unneeded -o "$root/lib/$soname" "$path"
  # Each bundled library's licence, from the Debian package it came from.
  package=$(dpkg-query -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
  [ -z "$package" ] && package=$(dpkg-query -S "${bundled[$soname]}" | head -n 1 | cut -d: -f1)
  cp "/usr/share/doc/$package/copyright" "$root/licenses/$package.copyright"
done

# The oldest C library and C++ runtime the files run with: the newest symbol
# versions they ask for.
newest() { objdump -T "$root/bin/vantrim" "$root/bin/vantrim-cli" $(find "$root/lib" "$root/plugins" -name '*.so*') |
  grep -o "$1"'_[0-9.]*' | sort -uV | tail -n 1 | sed "s/^$1_//"; }
glibc=$(newest GLIBC)
glibcxx=$(newest GLIBCXX)

sed -e "s/@VERSION@/$version/g" -e "s/@GLIBC@/$glibc/g" -e "s/@GLIBCXX@/$glibcxx/g" \
  "$here/README.txt.in" >"$root/README.txt"
cp "$here/vantrim" "$here/vantrim-cli" "$here/install.sh" "$root/"
cp "$top/LICENSE" "$root/LICENSE.txt"
cp "$build/packaging/Guide.html" "$root/Guide.html"
cp /usr/share/common-licenses/LGPL-3 "$root/licenses/Qt-LGPL-3.0.txt"
cp /usr/share/common-licenses/GPL-3 "$root/licenses/Qt-GPL-3.0.txt"
mkdir -p "$root/share/applications" "$root/share/icons/hicolor/48x48/apps" \
  "$root/share/icons/hicolor/256x256/apps" "$root/share/icons/hicolor/scalable/apps"
id=org.vantrim.Vantrim
cp "$top/resources/$id.desktop" "$root/share/applications/"
cp "$top/resources/vantrim-48.png" "$root/share/icons/hicolor/48x48/apps/$id.png"
cp "$top/resources/vantrim-256.png" "$root/share/icons/hicolor/256x256/apps/$id.png"
cp "$top/resources/vantrim.svg" "$root/share/icons/hicolor/scalable/apps/$id.svg"

bash "$top/scripts/pack-archive.sh" tar.gz "$out/$name.tar.gz" "$root"
echo "C library: glibc $glibc or newer; C++ runtime: GLIBCXX_$glibcxx or newer"
echo "Linux archive: $out/$name.tar.gz"
