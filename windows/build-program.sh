#!/usr/bin/env bash
# Cross-builds the whole program for Windows against the static Qt of
# scripts/build-qt-windows.sh (built first when missing): Vantrim.exe, the Qt
# Test suites, and the release archive dist/Vantrim-<version>-windows-x64.zip.
# Usage: windows/build-program.sh [build folder]   (default: build-windows)
# With RELEASE_DIST=<folder> (make release): the program alone, built
# reproducibly, and its archive written to that folder; no tests.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build-windows}")
jobs=${JOBS:-$(nproc)}

qt=$(bash "$top/scripts/build-qt-windows.sh" | tail -n 1)
[ -x "$qt/bin/qt-cmake" ] || { echo "build-program: no qt-cmake in $qt" >&2; exit 1; }

# A build folder configured against another Qt (an older cache folder) is
# configured afresh: CMake would keep looking for that Qt's toolchain file.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "Qt6_DIR:PATH=$qt/lib/cmake/Qt6" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi

if [ -n "${RELEASE_DIST:-}" ]; then
  options=(-DBUILD_TESTING=OFF -DVANTRIM_RELEASE_BUILD=ON -DVANTRIM_DIST_DIR="$(realpath -m "$RELEASE_DIST")")
  targets=(windows-release)
else
  options=(-DBUILD_TESTING=ON -DVANTRIM_RELEASE_BUILD=OFF -DVANTRIM_DIST_DIR="$top/dist")
  targets=(all windows-release)
fi

# Tests run under Wine through CTest's emulator hook. The toolchain file is
# named again: the Qt remembers the path of the checkout that built it.
"$qt/bin/qt-cmake" -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$top/windows/mingw-w64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" "${options[@]}" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
for target in "${targets[@]}"; do
  cmake --build "$build" -j "$jobs" --target "$target"
done
