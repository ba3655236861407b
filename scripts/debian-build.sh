#!/usr/bin/env bash
# The native build in a root of another Debian release, against that
# release's Qt and libraries, and that release's Debian package from it:
#   debian-build.sh <codename> test <build folder>
#       the build with its tests, warnings as errors, every suite run by
#       CTest, and the package in <build folder>/
#   debian-build.sh <codename> release <build folder>
#       the release build, as make-release.sh makes this machine's, and the
#       package in <build folder>/deb/
# The build folder lies in the checkout, which the root sees at its own path,
# so paths read the same inside the root and out. The root holds what
# scripts/install-deps.sh names for the native build, and ccache, whose cache
# serves the test build's next run (the release build compiles everything
# afresh). The root and that cache are made once (debootstrap:
# scripts/debian-root.sh) and kept in ~/.cache/vantrim/.
set -euo pipefail

[ $# -eq 3 ] && case $2 in test | release) ;; *) false ;; esac ||
  { echo "usage: $0 <codename> test|release <build folder in the checkout>" >&2; exit 2; }
codename=$1 mode=$2
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$3"
build=$(cd "$3" && pwd)
case $build/ in "$top"/*) ;; *) echo "$0: $build is not in the checkout $top" >&2; exit 2 ;; esac
jobs=${JOBS:-$(nproc)}
source "$top/scripts/common.sh"
source "$top/scripts/debian-root.sh"
require_tools debootstrap:debootstrap unshare:util-linux

debian_root "$codename" "debian-$codename-build" $(bash "$top/scripts/install-deps.sh" --native) ccache ||
  { echo "$0: could not make the $codename root" >&2; exit 1; }
echo "Building in the $codename root (Debian $(cat "$root/etc/debian_version"), Qt" \
  "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' qt6-base-dev))"

# The build runs as whoever runs this, so its files are theirs. The folders
# that hold the checkout's path in the root are made for the run and removed
# after it.
made=$root$top
while [ ! -e "$(dirname "$made")" ]; do made=$(dirname "$made"); done
trap '[ -d "$made" ] && "${sudo[@]}" find "$made" -depth -type d -empty -delete' EXIT
ccache_dir=$debian_root_cache/ccache-$codename
mkdir -p "$ccache_dir" "$build/home"
in_root() {
  root_run --bind "$top" "$top" --bind "$ccache_dir" /var/cache/vantrim-ccache --user "$(id -u):$(id -g)" "$root" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$build/home" LANG=C.UTF-8 \
    TOP="$top" BUILD="$build" JOBS="$jobs" SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-}" "$@"
}

if [ "$mode" = test ]; then
  # The cache is keyed relative to the checkout, so another clone's build
  # finds it too.
  in_root CCACHE_DIR=/var/cache/vantrim-ccache CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 QT_QPA_PLATFORM=offscreen bash -euc '
    cmake -S "$TOP" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$BUILD/configure.log" ||
      { cat "$BUILD/configure.log"; exit 1; }
    cmake --build "$BUILD" -j "$JOBS"
    cd "$BUILD"
    ctest --output-on-failure -j "$JOBS"
    rm -f vantrim_*.deb
    cpack -G DEB >cpack.log || { cat cpack.log; exit 1; }
    ls "$BUILD"/vantrim_*.deb'
else
  # The options hold no spaces, so they pass as one word and split again.
  in_root TZ=UTC LC_ALL=C.UTF-8 RELEASE_OPTIONS="${release_cmake_options[*]}" bash -euc '
    umask 022
    cmake -S "$TOP" -B "$BUILD" -G Ninja $RELEASE_OPTIONS >"$BUILD/configure.log" || { cat "$BUILD/configure.log"; exit 1; }
    cmake --build "$BUILD" -j "$JOBS"
    cd "$BUILD"
    cpack -G DEB -B "$BUILD/deb" >cpack.log || { cat cpack.log; exit 1; }
    ls "$BUILD"/deb/vantrim_*.deb'
fi
