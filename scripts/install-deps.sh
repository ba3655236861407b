#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Only missing packages are installed: directly as root, through sudo otherwise.
# With --native it only prints the packages of the native build, its suites
# and its Debian package, which the build in another release's root needs
# (scripts/debian-build.sh).
set -euo pipefail

native=(
  build-essential      # g++ and make
  cmake
  ninja-build
  strace               # traces the system calls of a rewrite (tests/profiles/tst_durability.cpp; fails without it under CI=true)
  qt6-base-dev         # Qt 6 Widgets, Gui, Core, Network (local sockets) and Test
  qt6-base-dev-tools   # moc, rcc, uic
  libgl-dev            # OpenGL headers that Qt6Gui's CMake package asks for
  libyaml-cpp-dev      # reads the Lutris and Bottles files when looking for Wine prefixes
  fonts-liberation     # metric-compatible Courier New, Times New Roman and Arial faces
  desktop-file-utils   # desktop-file-validate, a test of the .desktop file
  appstream            # appstreamcli validate, a test of the AppStream metainfo
  lintian              # checks the Debian package (make package) in its test, which stops without it
  file                 # CPack's look at the program for its library dependencies
  xvfb                 # a display for the installed package's program, and for the smoke runs
  xauth                # xvfb-run's display authority for that test
  x11-utils            # xwininfo: the installed package's program shows its window
  xdotool              # real key events for the program on a virtual display (tests/keyboard)
  pandoc               # the player's guide as one HTML file (scripts/make-guide-html.sh)
)
if [ "${1:-}" = --native ]; then
  echo "${native[@]}"
  exit 0
fi

packages=(
  "${native[@]}"
  util-linux           # setpriv: a second user for the tests of the locks (tests/support/OtherUser.h); essential, so every root has it
  wine                 # wine, wineboot and wine reg: a real prefix for tests/platform/tst_wineregistry_wine.cpp (fails without them under CI=true)
  wine64
  g++-mingw-w64-x86-64          # the Windows pieces cross-built for their tests
  g++-mingw-w64-x86-64-posix    # the posix thread model, which Qt's Windows build needs
  dpkg-dev             # dpkg-source, for apt-get source qt6-base (scripts/build-qt-windows.sh)
  patch                # the project's patches to that source
  xz-utils             # unpacks the source package
  zip                  # the Windows release archive (make windows)
  unzip                # lists that archive in its test
  x11-apps             # xwd: the smoke run's screenshot
  imagemagick          # turns that screenshot into a PNG
  tesseract-ocr        # reads the start-up report off that screenshot
  tesseract-ocr-eng
  binutils-mingw-w64-x86-64     # windres, for the program's Windows resources
  clang                # the fuzz targets (libFuzzer)
  libclang-rt-14-dev   # clang's libFuzzer, ASan and UBSan runtimes
  diffoscope-minimal   # lists what differs between two release builds (make check-reproducible)
  debootstrap          # Debian 12 and 13 roots: the Linux archive's test, the Debian 13 build, each package's install
  jq                   # reads CTest's list of the Windows suites, which run under Wine without CTest
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
