# Shell functions shared by the build, release and test scripts; sourced.

# How every release build of the native program is configured, here and in
# the Debian 13 root, so that the two Debian packages come from one recipe.
release_cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVANTRIM_RELEASE_BUILD=ON)

# require_tools <command>:<Debian package> ...
# Stops with a message naming the Debian package of the first command missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || {
      echo "$(basename "$0"): ${tool%%:*} is missing: install the Debian package ${tool##*:} (scripts/install-deps.sh installs it)" >&2
      exit 1
    }
  done
}

# start_xvfb <work folder> [Xvfb options...]
# Starts Xvfb on a free display, exports DISPLAY and sets xvfb to its process
# id (the caller stops it). Its log is <work folder>/xvfb.log.
start_xvfb() {
  local work=$1
  shift
  exec 5> >(cat >"$work/xvfb.display")
  Xvfb -displayfd 5 "$@" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 5>&-
  for _ in $(seq 100); do [ -s "$work/xvfb.display" ] && break; sleep 0.1; done
  [ -s "$work/xvfb.display" ] || { cat "$work/xvfb.log"; echo "$(basename "$0"): Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(cat "$work/xvfb.display")"
}
