#!/usr/bin/env bash
# Makes the release of the checked-out commit in dist/:
#   vantrim_<version>+deb12_amd64.deb        the Debian 12 package, built here
#   vantrim_<version>+deb13_amd64.deb        the Debian 13 package, built in a
#                                            Debian 13 root (scripts/debian-build.sh)
#   Vantrim-<version>-windows-x64.zip        the Windows program
#   Vantrim-<version>-linux-x86_64.tar.gz    the Linux archive for any distribution
#   vantrim-<version>-source.tar.gz          the commit's source (git archive)
#   Vantrim-<version>-release-notes.md       the changelog's entry for the version
#   SHA256SUMS                               the checksums of all of them
# Everything is built afresh in build-release/, with every time stamp taken
# from the commit (SOURCE_DATE_EPOCH) and no build path in the programs, so
# that any build of one commit gives the same bytes. The files are renamed
# into dist/ only once all of them are made. Each Debian package is built on
# its own release, so its dependencies are that release's libraries: this
# machine must be Debian 12.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${JOBS:-$(nproc)}
fail() { echo "make-release: $*" >&2; exit 1; }

source "$top/scripts/common.sh"
require_tools git:git cmake:cmake cpack:cmake ninja:ninja-build dpkg-deb:dpkg gzip:gzip zip:zip \
  sha256sum:coreutils objdump:binutils qtpaths6:qt6-base-dev-tools \
  x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix debootstrap:debootstrap
[ "$(. /etc/os-release && echo "$ID $VERSION_ID")" = "debian 12" ] ||
  fail "this machine is not Debian 12, whose package is built here (the Debian 13 one is built in a root)"

git rev-parse --verify -q HEAD >/dev/null || fail "$top is not a git checkout with a commit: a release is made from a commit"
changes=$(git status --porcelain --untracked-files=normal)
if [ -n "$changes" ]; then
  echo "$changes" | head -n 20 >&2
  fail "the working tree differs from its commit: a release is made from a commit, so commit or stash these first"
fi
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022

work=$top/build-release
staged=$work/dist
rm -rf "$work"
mkdir -p "$staged"
log() { echo "== $*"; }

log "Linux program and Debian package"
cmake -S "$top" -B "$work/linux" -G Ninja "${release_cmake_options[@]}" >"$work/linux.configure.log" ||
  { cat "$work/linux.configure.log" >&2; fail "configuring the Linux build failed"; }
cmake --build "$work/linux" -j "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/linux/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the Linux build"
(cd "$work/linux" && cpack -G DEB -B "$work/deb" >"$work/cpack.log") ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
cp "$work/deb/vantrim_${version}+deb12_amd64.deb" "$staged/"

log "Debian 13 package"
JOBS=$jobs bash "$top/scripts/debian-build.sh" trixie release "$work/debian13"
cp "$work/debian13/deb/vantrim_${version}+deb13_amd64.deb" "$staged/"
# A player who moves from Debian 12 to 13 upgrades from the one to the other.
versions=($(for release in 12 13; do dpkg-deb -f "$staged/vantrim_${version}+deb${release}_amd64.deb" Version; done))
dpkg --compare-versions "${versions[0]}" lt "${versions[1]}" ||
  fail "the Debian 13 package's version ${versions[1]} does not sort after the Debian 12 one's, ${versions[0]}"

log "Linux archive"
bash "$top/packaging/linux-archive/make-archive.sh" "$work/linux" "$staged" | tee "$work/archive.log"
glibc=$(sed -n 's/^C library: glibc \([0-9.]*\) or newer.*/\1/p' "$work/archive.log")
grep -qF "glibc $glibc or newer" "$top/README.md" ||
  fail "the Linux archive needs glibc $glibc or newer, which README.md does not say"

log "Windows program"
RELEASE_DIST="$staged" JOBS=$jobs bash "$top/windows/build-program.sh" "$work/windows"

log "Source"
git archive --format=tar --prefix="vantrim-$version/" "$commit" | gzip -9n >"$staged/vantrim-$version-source.tar.gz"

log "Release notes"
bash "$top/packaging/release-notes.sh" "$work/linux/packaging/changelog" "$version" \
  >"$staged/Vantrim-$version-release-notes.md"

(cd "$staged" && sha256sum -- * >SHA256SUMS.partial && mv SHA256SUMS.partial SHA256SUMS)

expected="vantrim_${version}+deb12_amd64.deb vantrim_${version}+deb13_amd64.deb Vantrim-$version-windows-x64.zip Vantrim-$version-linux-x86_64.tar.gz
  vantrim-$version-source.tar.gz Vantrim-$version-release-notes.md SHA256SUMS"
for file in $expected; do [ -s "$staged/$file" ] || fail "$file was not made"; done

mkdir -p "$top/dist"
for file in $expected; do mv -f "$staged/$file" "$top/dist/$file"; done
log "Release $version of $commit in $top/dist:"
(cd "$top/dist" && cat SHA256SUMS)
