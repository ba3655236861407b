#!/usr/bin/env bash
# Builds the Qt that Vantrim.exe is cross-built against: Debian's own qt6-base
# source package, the same version as the host Qt, configured for
# x86_64-w64-mingw32 as static libraries, and installed into a cache folder
# outside the checkout:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/vantrim/qt-<version>-mingw64-<hash>
# where <hash> covers the Debian version, the configuration below, the
# toolchain file and windows/qt-patches/.
# A folder of that name is always complete: the install goes to a staging
# folder first and is renamed into place at the end. When it exists, the
# script does nothing. Prints the folder's path as its last line; with
# --where, only prints it.
# The first build takes about 15 to 20 minutes on two cores.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$top/windows/mingw-w64.cmake"
patches="$top/windows/qt-patches"
jobs=${JOBS:-$(nproc)}

fail() { echo "build-qt-windows: $*" >&2; exit 1; }

source "$top/scripts/common.sh"
require_tools x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix \
  x86_64-w64-mingw32-windres:binutils-mingw-w64-x86-64 cmake:cmake ninja:ninja-build \
  dpkg-source:dpkg-dev sha256sum:coreutils
[ -d /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo ] ||
  fail "the host Qt's CMake files are missing: install the Debian package qt6-base-dev"
[ -x /usr/lib/qt6/libexec/moc ] || fail "the host Qt's tools are missing: install the Debian package qt6-base-dev-tools"

# The host Qt's Debian version (e.g. 6.4.2+dfsg-10): the source package is
# fetched at exactly that version, so host tools and target libraries match.
debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) ||
  fail "qt6-base-dev is not installed"
qt_version=${debian_version%%+*}
qt_version=${qt_version%%-*}

# The configuration. Anything that changes the result belongs here or in the
# toolchain file or the patches, which all go into the folder's hash.
configure_args=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF
  # Qt Network for its local sockets only (a second start hands over to the
  # running window), without TLS.
  -DFEATURE_network=ON -DFEATURE_localserver=ON -DFEATURE_ssl=OFF -DFEATURE_openssl=OFF
  -DFEATURE_schannel=OFF -DFEATURE_libproxy=OFF -DFEATURE_brotli=OFF
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_zstd=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_pkg_config=OFF
  # Debian's source leaves out the wintab headers that tablet events need.
  -DFEATURE_tabletevent=OFF
  # Qt's own copies of the third-party libraries, built in.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF
  # Direct2D stays on: without it 6.4.2 cannot link the windows platform plugin.
)

# The toolchain file's content counts, not where the checkout lies.
hash=$( {
  printf '%s\n' "$debian_version" "${configure_args[@]/#-DCMAKE_TOOLCHAIN_FILE=*/-DCMAKE_TOOLCHAIN_FILE}"
  cat "$toolchain"
  if [ -d "$patches" ]; then find "$patches" -name '*.patch' -type f | LC_ALL=C sort | xargs -r cat; fi
} | sha256sum | cut -c1-12)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/vantrim
dest="$cache/qt-$qt_version-mingw64-$hash"
if [ "${1:-}" = --where ]; then
  echo "$dest"
  exit 0
fi
if [ -f "$dest/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "$dest"
  exit 0
fi

work="$cache/work-$hash"
mkdir -p "$work"

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

# apt-get source needs a deb-src entry for the suite the host Qt came from.
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base$'; then
  echo "build-qt-windows: adding a deb-src entry for Debian's sources" >&2
  [ -f /etc/apt/sources.list.d/debian.sources ] ||
    fail "no /etc/apt/sources.list.d/debian.sources to derive a deb-src entry from; add one for qt6-base by hand"
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    "${sudo[@]}" tee /etc/apt/sources.list.d/vantrim-deb-src.sources >/dev/null
  "${sudo[@]}" apt-get update -qq || fail "apt-get update failed after adding the deb-src entry"
fi

src="$work/src"
if [ ! -f "$src/.unpacked" ]; then
  echo "build-qt-windows: fetching qt6-base $debian_version" >&2
  rm -rf "$src" && mkdir -p "$src"
  (cd "$src" && apt-get source -qq "qt6-base=$debian_version" >"$work/apt-source.log" 2>&1) ||
    { cat "$work/apt-source.log" >&2; fail "apt-get source qt6-base=$debian_version failed (see above)"; }
  tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
  [ -n "$tree" ] || fail "apt-get source left no qt6-base folder in $src"
  mv "$tree" "$src/qtbase"
  if [ -d "$patches" ]; then
    for p in $(find "$patches" -name '*.patch' -type f | LC_ALL=C sort); do
      echo "build-qt-windows: applying $(basename "$p")" >&2
      patch -d "$src/qtbase" -p1 --forward --batch <"$p" >/dev/null || fail "patch $(basename "$p") does not apply"
    done
  fi
  touch "$src/.unpacked"
fi

build="$work/build"
echo "build-qt-windows: configuring Qt $qt_version for x86_64-w64-mingw32 in $build" >&2
cmake -S "$src/qtbase" -B "$build" "${configure_args[@]}" -DCMAKE_INSTALL_PREFIX="$dest" \
  >"$work/configure.log" 2>&1 || { tail -n 60 "$work/configure.log" >&2; fail "configuring Qt failed (log: $work/configure.log)"; }

echo "build-qt-windows: building (log: $work/build.log)" >&2
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 ||
  { tail -n 60 "$work/build.log" >&2; fail "building Qt failed (log: $work/build.log)"; }

# Installed under a staging root, then renamed into place: the final path is
# baked into Qt's CMake files, and a folder of the final name is complete.
staging="$work/staging"
rm -rf "$staging"
DESTDIR="$staging" cmake --install "$build" >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; fail "installing Qt failed (log: $work/install.log)"; }
[ -f "$staging$dest/lib/cmake/Qt6/Qt6Config.cmake" ] || fail "the install left no Qt6Config.cmake"
rm -rf "$dest"
mv "$staging$dest" "$dest"
rm -rf "$work"
echo "$dest"
