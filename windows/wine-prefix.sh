# The Wine side of the Windows tests, shared by the run on the host's Wine and
# the run in the Debian 13 root (windows/wine-pass.sh) and by the smoke run:
# a prefix of its own, one wineserver kept up for the whole run, the fixtures
# the tests read, and the Qt Test suites run under Wine. Sourced; needs bash.

# What Wine says about itself, e.g. "wine-10.0 (Debian 10.0~repack-6)".
wine_version() {
  wine --version 2>/dev/null | tr -d '\r'
}

# wine_server_up
# Starts a wineserver that stays up until wine_prefix_down, and returns once
# it listens. The wineserver that Debian's Wine starts by itself has no grace
# time: the moment the last Windows program ends (wineboot, the pieces' tests,
# a reg call), it tells the prefix's desktop and services to quit, kills what
# still runs two seconds later and stops. Suites started then come up while
# the desktop goes away and a new one starts, and one that the final kill
# catches ends without a word. With one server for the whole run the prefix
# keeps one desktop and one set of services from boot to end.
wine_server_up() {
  wineserver -p
}

# wine_prefix_up <work folder>
# Exports WINEPREFIX, HOME and Wine's settings for a prefix in the work folder,
# starts its wineserver and boots the prefix. Wine writes into the prefix and
# into $HOME: both lie in the work folder, and there is no display.
wine_prefix_up() {
  local work=$1
  export WINEPREFIX="$work/prefix" HOME="$work/home" WINEARCH=win64
  # err: lines stay on: they are Wine's own account of a program that ends
  # without a word (a DLL that failed to load, a crash).
  export WINEDEBUG=-all,err+all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
  mkdir -p "$WINEPREFIX" "$HOME"
  wine_server_up || { echo "wine-prefix: wineserver did not start" >&2; return 1; }
  echo "Booting a Wine prefix in $WINEPREFIX"
  wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; return 1; }
}

# wine_prefix_down
# Stops what wine_fixtures started and the prefix's wineserver with every
# program in the prefix, and waits until they are gone.
wine_prefix_down() {
  [ -n "${wine_swapper:-}" ] && kill "$wine_swapper" 2>/dev/null
  wine_swapper=
  wineserver -k 2>/dev/null
  timeout 60 wineserver -w 2>/dev/null
  return 0
}

# wine_fixtures
# What the tests find in the prefix: the two registry values the program
# reads, caches and game folders holding folder links, and a host process
# that makes and removes links while the tests run (wine_swapper is its
# process id). Exports the variables that tell the tests where they lie.
wine_fixtures() {
  # The two values the program reads, stored by Wine's own reg tool:
  # InstallDir in the 32-bit view, where the 32-bit game keeps it.
  export VANTRIM_TEST_INSTALLDIR='C:\Program Files (x86)\EA GAMES\Battlefield 2'
  export VANTRIM_TEST_PERSONAL='C:\users\Player\Documents'
  wine reg add 'HKLM\Software\Electronic Arts\EA Games\Battlefield 2' /v InstallDir /d "$VANTRIM_TEST_INSTALLDIR" /f /reg:32 >/dev/null &&
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal /d "$VANTRIM_TEST_PERSONAL" /f >/dev/null ||
    { echo "wine-prefix: could not store the registry values" >&2; return 1; }
  # The shell's Documents folder, which the program asks first, is the same
  # folder, and exists: as on Windows, the shell and "Personal" agree.
  mkdir -p "$WINEPREFIX/drive_c/users/Player/Documents"
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' /v Personal /t REG_EXPAND_SZ /d "$VANTRIM_TEST_PERSONAL" /f >/dev/null ||
    { echo "wine-prefix: could not store the shell's Documents folder" >&2; return 1; }

  # Caches holding folder links (tests/windows/tst_links.cpp shows the layout).
  # Wine cannot make a junction, but shows a host symbolic link to a folder as
  # a reparse point, as Windows shows a junction.
  local links="$WINEPREFIX/drive_c/vantrim-links"
  mkdir -p "$links/outside/deeper" "$links/outside-empty" "$links/cache/plain" "$links/cache/holder" "$links/logo/real"
  printf 'a' >"$links/outside/a.txt"
  printf 'b' >"$links/outside/b.txt"
  printf 'c' >"$links/outside/deeper/c.txt"
  printf '1' >"$links/cache/plain/1.dds"
  printf '2' >"$links/cache/plain/2.dds"
  printf '3' >"$links/cache/holder/3.dds"
  printf 't' >"$links/cache/top.txt"
  printf 'x' >"$links/logo/real/x.tga"
  ln -s ../../outside "$links/cache/holder/inner"
  ln -s ../../outside-empty "$links/cache/holder/inner-empty"
  ln -s ../outside "$links/cache/linked"
  ln -s ../outside-empty "$links/cache/linked-empty"
  ln -s ../outside "$links/logo/linked"
  ln -s ../outside-empty "$links/logo/linked-empty"
  # Links below the game's folders (tst_fence.cpp).
  local f="$links/fence"
  mkdir -p "$f/perUser/Profiles" "$f/install"
  ln -s ../../outside "$f/perUser/mods"
  ln -s ../../../outside "$f/perUser/Profiles/0001"
  ln -s ../../outside "$f/install/bf2"
  # Links where temporary files go (tst_linksafety.cpp). Wine cannot make a
  # link, so the host makes them, and a host process puts links in the race
  # folder's temporary names and takes them away while the tests run. Only
  # links to folders: Wine shows a host link to a file as the file itself.
  local w="$links/writes"
  mkdir -p "$w/rewrite-folder-link" "$w/copy-folder-link" "$w/race"
  ln -s ../../outside "$w/rewrite-folder-link/General.conbak"
  ln -s ../../outside "$w/copy-folder-link/Video.con.part"
  (
    set +e
    i=0
    while [ -d "$w/race" ]; do
      for name in General.conbak Video.con.part; do
        if [ $((i % 2)) = 0 ]; then
          ln -s ../../outside "$w/race/$name" 2>/dev/null
        elif [ -L "$w/race/$name" ]; then
          rm -f "$w/race/$name"
        fi
      done
      i=$((i + 1))
    done
  ) &
  wine_swapper=$!
  # A link in the folder tst_heldfiles.cpp makes the current one, named like a
  # folder of the cache it deletes.
  mkdir -p "$links/cwd"
  ln -s ../outside "$links/cwd/inner"
  export VANTRIM_LINK_FIXTURE='C:\vantrim-links'
}

# wine_suites <suite list> <jobs> <log folder>
# Runs the Qt Test suites of the list under Wine, <jobs> at a time, each with
# its own environment, working folder and time limit; its output (with Wine's
# err: lines) goes to <log folder>/<name>.log and is shown when it fails.
# The list holds one suite a line: name, time limit in seconds, working
# folder, program, then its environment, separated by tabs (wine_suite_list
# writes it). Returns non-zero when a suite failed.
wine_suites() {
  local list=$1 jobs=$2 logs=$3 version
  version=$(wine_version)
  mkdir -p "$logs"
  local total count=0 failed=() name
  total=$(grep -c . "$list")
  local start=$SECONDS
  declare -A running=()

  # Waits for one suite to end and reports it.
  reap() {
    local pid status=0 name
    wait -n -p pid "${!running[@]}" || status=$?
    name=${running[$pid]}
    unset "running[$pid]"
    count=$((count + 1))
    local seconds totals why
    seconds=$(cat "$logs/$name.seconds" 2>/dev/null || echo '?')
    # Qt Test's last line: "Totals: N passed, N failed, N skipped, ...". A
    # suite that ends with code 0 without it did not run its tests.
    totals=$(grep -a '^Totals:' "$logs/$name.log" | tail -n 1 | tr -d '\r' | sed 's/^Totals: //; s/, [0-9]* blacklisted//')
    if [ "$status" -eq 0 ] && [ -n "$totals" ]; then
      printf '%3d/%d %-20s Passed %6s s   %s\n' "$count" "$total" "$name" "$seconds" "$totals"
      return
    fi
    failed+=("$name")
    case $status in
      0) why="exit code 0 without Qt Test's totals" ;;
      124) why="no end within its time limit" ;;
      *) why="exit code $status" ;;
    esac
    printf '%3d/%d %-20s FAILED %6s s   (%s)\n' "$count" "$total" "$name" "$seconds" "$why"
    if [ -s "$logs/$name.log" ]; then
      sed 's/\r$//' "$logs/$name.log"
    else
      echo "$name wrote nothing, and Wine reported no error"
    fi
  }

  while IFS=$'\t' read -r -a fields; do
    [ "${#fields[@]}" -ge 4 ] || continue
    name=${fields[0]}
    local limit=${fields[1]} folder=${fields[2]} program=${fields[3]}
    local environment=("${fields[@]:4}")
    while [ "${#running[@]}" -ge "$jobs" ]; do reap; done
    (
      cd "$folder" || exit 1
      begin=${EPOCHREALTIME/[.,]/}
      # The suite's own environment, then Wine's settings of this run.
      env "${environment[@]}" WINEDEBUG="$WINEDEBUG" \
        timeout --kill-after=10 "$limit" wine "$program" >"$logs/$name.log" 2>&1
      status=$?
      tenths=$(((${EPOCHREALTIME/[.,]/} - begin) / 100000))
      echo "$((tenths / 10)).$((tenths % 10))" >"$logs/$name.seconds"
      exit "$status"
    ) &
    running[$!]=$name
  done <"$list"
  while [ "${#running[@]}" -gt 0 ]; do reap; done

  local took=$((SECONDS - start))
  if [ "${#failed[@]}" -gt 0 ]; then
    echo "Under $version: ${#failed[@]} of $total Qt Test suites FAILED (${failed[*]}), in $took s"
    return 1
  fi
  echo "Under $version: all $total Qt Test suites passed, in $took s"
}
