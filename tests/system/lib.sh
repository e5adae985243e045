# shellcheck shell=bash
# Shared by the system tests (bash): a virtual display of their own, a window
# manager, Wine, and a clean end that stops exactly what was started.
#   source tests/system/lib.sh
#   start_xvfb 1920x1080     # sets DISPLAY
#   start_openbox
#   start_i3                 # the tiling window manager instead
#   start_wine               # sets WINEPREFIX (a fresh temporary one)
#   start_session_bus NAME   # a private D-Bus session bus; sets DBUS_SESSION_BUS_ADDRESS
#   start_pipewire           # PipeWire for that bus and runtime dir
#   start_mutter 1920x1080 [--xwayland]  # headless GNOME compositor (GNOME Shell
#                            # with GNOME_COMPOSITOR=gnome-shell); sets
#                            # WAYLAND_DISPLAY (and DISPLAY, XAUTHORITY)
#   start_sway 1920x1080 [SCALE] # headless sway with XWayland: sets WAYLAND_DISPLAY, DISPLAY, SWAYSOCK
#   start_labwc 1920x1080 [SCALE] # headless labwc with XWayland: the same but SWAYSOCK
#   start_kwin 1920x1080 [SCALE] # headless KWin with XWayland on a bus of its own: the same
#   spawn NAME cmd args...   # background process, stopped at exit; pid in SPAWNED_NAME
# Everything is stopped by pid on EXIT.

set -euo pipefail

# Loaded once, however many of the libraries source it: a second load would
# make a second temporary folder and forget what the first one had started
# and been told (DESIGN_QUERY).
[ -z "${SYSTEM_TEST_LIB_LOADED:-}" ] || return 0
SYSTEM_TEST_LIB_LOADED=1

# shellcheck source=tests/system/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
# shellcheck source=tests/system/test_data.sh
source "$(dirname "${BASH_SOURCE[0]}")/test_data.sh"

SYSTEM_TEST_PIDS=()
SYSTEM_TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/clicker-system.XXXXXX")
# What the programs keep between starts (the portal's grant) stays in the
# test's folder: the user's own is neither read nor replaced.
export XDG_STATE_HOME=$SYSTEM_TEST_TMP/state
WINE_STARTED=0
FIXTURE_KEPT=0
# The process whose end ends the test: what a test starts lives no longer.
SYSTEM_TEST_OWNER=$$

# A trap of a test's own that does more first passes the status it ended
# with: under set -e a command there that fails (a `(exit $status)` too)
# would end the shell before this ran.
system_test_cleanup() { # [STATUS]
    local status=${1:-$?}
    # A fixture's setup leaves what it started to the tests that share it.
    [ "$FIXTURE_KEPT" = 0 ] || exit $status
    [ "$WINE_STARTED" = 0 ] || end_wine
    # Last started first, each gone before the next: clients end before the
    # window manager, and both before the display they talk to.
    local i
    for ((i = ${#SYSTEM_TEST_PIDS[@]} - 1; i >= 0; i--)); do
        stop_spawned "${SYSTEM_TEST_PIDS[i]}"
    done
    rm -rf "$SYSTEM_TEST_TMP"
    exit $status
}
trap system_test_cleanup EXIT
trap 'exit 130' INT TERM

# Ends the test with a reason. FAIL_CONTEXT (say, the build under test)
# leads the message; with FAILURE_SCREENSHOT set, the screen is saved there.
fail() {
    echo "FAIL: ${FAIL_CONTEXT:+$FAIL_CONTEXT: }$*" >&2
    if [ -n "${FAILURE_SCREENSHOT:-}" ]; then
        screenshot "$FAILURE_SCREENSHOT"
        echo "screen at the failure: $FAILURE_SCREENSHOT" >&2
    fi
    exit 1
}

# Ends the test as skipped (CTest's SKIP_RETURN_CODE), saying why in one line.
skip() {
    echo "SKIP: ${FAIL_CONTEXT:+$FAIL_CONTEXT: }$*"
    # The tests that share a fixture skip for the same reason.
    [ -z "${FIXTURE_SETUP_DIR:-}" ] || echo "$*" >"$FIXTURE_SETUP_DIR/skipped"
    exit "$SKIP_STATUS"
}

# Starts a background process that is stopped at exit. While a fixture is
# set up, its output goes to a log of its own in the fixture's folder:
# CTest waits for the test's output to close, and these outlive the test.
spawn() {
    local name=$1
    shift
    if [ -n "${FIXTURE_SETUP_DIR:-}" ]; then
        "$@" >>"$FIXTURE_SETUP_DIR/$name.log" 2>&1 &
    else
        "$@" &
    fi
    SYSTEM_TEST_PIDS+=($!)
    printf -v "SPAWNED_$name" '%s' "$!"
}

# Succeeds once process PID has ended. A process whose parent has gone
# waits for init to reap it: a zombie has ended all the same.
process_gone() { # PID
    ! kill -0 "$1" 2>/dev/null || [ "$(process_stat "$1" 1)" = Z ]
}

# Field N of /proc/PID/stat counted after the command's name (1: its state,
# 20: its start time), empty when the process is not there.
process_stat() { # PID N
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    cut -d' ' -f"$2" <<<"$stat"
}

# Stops a process this test started, by pid, and waits until it is gone
# (killed outright after 5 s): reaped when it is this shell's child, watched
# when it is not (one run in a desktop's sandbox). A pid that has ended
# already is no fault.
stop_spawned() { # PID
    kill "$1" 2>/dev/null || return 0
    wait_for 5 process_gone "$1" || kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# ------------------------------------------------------------ fixtures
# Several tests can share one set-up (a display, Wine, a running program):
# CTest runs the fixture's setup test first, the tests that need it, and its
# cleanup test last, each a script of its own. The setup keeps what it
# started in a folder: FOLDER/state, variables to source; FOLDER/pids, one
# "PID START_TIME" a line in the order started (a pid counts only while its
# start time matches: a pid reused by another process is left alone).
#   setup:   fixture_setup FOLDER; start things...; fixture_keep VARIABLE...
#   a test:  fixture_use FOLDER; fixture_set VARIABLE VALUE; fixture_spawn NAME cmd...
#   cleanup: fixture_stop FOLDER

# Starts setting up a fixture in FOLDER (what an earlier one left there is
# stopped first). What is spawned from now on outlives this script, until
# fixture_stop; the emulator's namespace (use_i386_namespace) ends with the
# caller (CTest) in any case.
fixture_setup() { # FOLDER
    fixture_stop "$1"
    mkdir -p "$1"
    FIXTURE_DIR=$(cd "$1" && pwd)
    FIXTURE_SETUP_DIR=$FIXTURE_DIR
    SYSTEM_TEST_OWNER=$PPID
}

# Records a process as the fixture's.
fixture_record_pid() { # PID
    echo "$1 $(process_stat "$1" 20)" >>"$FIXTURE_DIR/pids"
}

# Ends the setup: writes the variables the tests need (and those that say
# where the display, Wine and the folder are), and leaves everything
# running when this script ends.
fixture_keep() { # VARIABLE...
    local pid variable
    for pid in "${SYSTEM_TEST_PIDS[@]}"; do fixture_record_pid "$pid"; done
    fixture_set FIXTURE_TMP "$SYSTEM_TEST_TMP"
    for variable in DISPLAY WINE_STARTED WINE_LIMIT_FACTOR FAIL_CONTEXT WINEPREFIX WINEDEBUG WINEDLLOVERRIDES \
        WINE32 WINE64 WINESERVER "$@"; do
        [ -z "${!variable+set}" ] || fixture_set "$variable" "${!variable}"
    done
    : >"$FIXTURE_DIR/ready"
    FIXTURE_KEPT=1
}

# A test of the fixture in FOLDER: its variables are set. Skips when the
# setup skipped, fails when there is none.
fixture_use() { # FOLDER
    FIXTURE_DIR=$1
    [ ! -f "$FIXTURE_DIR/skipped" ] || skip "$(cat "$FIXTURE_DIR/skipped")"
    [ -f "$FIXTURE_DIR/ready" ] || fail "no fixture in $FIXTURE_DIR: its setup test did not run or failed"
    # shellcheck disable=SC1091 # written by fixture_keep
    source "$FIXTURE_DIR/state"
    # Wine is the fixture's to end, not this test's.
    WINE_STARTED=0
}

# Sets VARIABLE for this test and those after it.
fixture_set() { # VARIABLE VALUE
    printf -v "$1" '%s' "$2"
    # -g: sourced in a function, the variables are still global.
    declare -p "$1" | sed 's/^declare -/declare -g -/' >>"$FIXTURE_DIR/state"
}

# From a test of the fixture: a background process that outlives the test,
# until the fixture is stopped; its pid in SPAWNED_NAME (for later tests too).
fixture_spawn() { # NAME CMD...
    local name=$1
    shift
    "$@" >>"$FIXTURE_DIR/$name.log" 2>&1 &
    fixture_record_pid $!
    fixture_set "SPAWNED_$name" $!
}

# Stops what the fixture in FOLDER runs, last started first, and removes
# its folders. A subshell: the fixture's variables stay there.
fixture_stop() { # FOLDER
    (
        local dir=$1 pid start i
        local -a pids=()
        [ -d "$dir" ] || exit 0
        if [ -f "$dir/state" ]; then
            # shellcheck disable=SC1091 # written by fixture_keep
            source "$dir/state"
            [ "$WINE_STARTED" = 0 ] || end_wine
        fi
        if [ -f "$dir/pids" ]; then
            while read -r pid start; do
                [ "$(process_stat "$pid" 20)" != "$start" ] || pids+=("$pid")
            done <"$dir/pids"
        fi
        for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
            stop_spawned "${pids[i]}"
        done
        [ -z "${FIXTURE_TMP:-}" ] || rm -rf "$FIXTURE_TMP"
        rm -rf "$dir"
    )
}

# The prefix that runs a desktop program (compositor, Xwayland, PipeWire,
# portal) from the desktop under test: empty for the host's own; the Wayland
# tests' library sets it for another one (tests/system/wayland/wayland_lib.sh).
DESKTOP_RUN=()

# After `spawn NAME ... "${DESKTOP_RUN[@]}" PROGRAM...`: SPAWNED_NAME becomes
# PROGRAM's own pid, not its sandbox's, so that it is the one stopped (and
# stops cleanly) and its children are found under it. LOG, where the spawn
# sent PROGRAM's errors (and the sandbox's own), is told when it fails: the
# sandbox ends at once when it cannot be made, and when PROGRAM ends.
follow_into_desktop() { # NAME [LOG]
    local outer child status=0 said=""
    [ ${#DESKTOP_RUN[@]} -gt 0 ] || return 0
    outer=$(eval echo "\$SPAWNED_$1")
    if ! wait_for 10 pgrep -P "$outer"; then
        [ -z "${2:-}" ] || said=": $(tail -5 "$2" 2>/dev/null | paste -sd ' ')"
        process_gone "$outer" || fail "$1 did not start in the desktop's sandbox in 10 s$said"
        wait "$outer" || status=$?
        fail "$1 ended in the desktop's sandbox as it started (status $status)$said"
    fi
    child=$(pgrep -P "$outer" | head -1)
    SYSTEM_TEST_PIDS+=("$child")
    printf -v "SPAWNED_$1" '%s' "$child"
}

# A display number nobody uses, from :100 (or FIRST) upwards.
free_display() { # [FIRST]
    local n=${1:-100}
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    echo "$n"
}

# Waits until the condition `cmd...` holds, at most `seconds`; it is asked
# every 0.1 s. The conditions the tests wait for: pointer_at, window_exists,
# lines_reach, process_gone, or any command.
wait_for() { # SECONDS CONDITION...
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Succeeds while `cmd...` fails: a condition to wait for the end of.
not() { ! "$@"; }

# Lines in a file, 0 when it does not exist yet.
line_count() {
    if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi
}

# The lines of a log after its line FROM that begin with one of the words
# KIND ("press", "left down"; every line when no kind is given). Every log
# of the tests' targets, recorders and backends is read through here.
lines_after() { # LOG FROM [KIND...]
    local log=$1 from=$2 kinds
    shift 2
    [ -f "$log" ] || return 0
    kinds=$(printf '%s\n' "$@")
    awk -v from="$from" -v kinds="$kinds" '
        BEGIN { n = split(kinds, kind, "\n"); if (kinds == "") n = 0 }
        NR <= from { next }
        n == 0 { print; next }
        { for (i = 1; i <= n; i++) if (index($0 " ", kind[i] " ") == 1) { print; next } }' "$log"
}

# Succeeds once LOG has at least COUNT lines of the kinds after line FROM.
lines_reach() { # LOG FROM COUNT [KIND...]
    local log=$1 from=$2 count=$3
    shift 3
    [ "$(lines_after "$log" "$from" "$@" | wc -l)" -ge "$count" ]
}

# Succeeds while `cmd...` prints exactly TEXT.
prints() { # TEXT CMD...
    [ "$("${@:2}")" = "$1" ]
}

# Succeeds while the X pointer is at root pixel (X, Y).
pointer_at() { # X Y
    [ "$(pointer_position)" = "$1 $2" ]
}

# Waits until a click-target log has had no new line for QUIET_MS, at most
# LIMIT_S seconds.
wait_quiet() { # FILE QUIET_MS LIMIT_S
    local before after deadline=$((SECONDS + $3)) changed
    # Quiet already when its last change is QUIET_MS or more ago.
    if [ -f "$1" ]; then
        changed=$(stat -c %.3Y "$1")
        [ $(($(date +%s%3N) - ${changed/./})) -lt "$2" ] || return 0
    fi
    before=$(line_count "$1")
    while [ $SECONDS -lt $deadline ]; do
        sleep "$(awk -v ms="$2" 'BEGIN { printf "%.3f", ms / 1000 }')"
        after=$(line_count "$1")
        [ "$after" != "$before" ] || return 0
        before=$after
    done
    return 1
}

# The first display number the tests' own X servers take. wlroots (sway's
# and labwc's XWayland) looks for a free one among :0 to :32 only, and
# starts no XWayland when all are taken (it runs sway's commands with no
# DISPLAY); KWin and Mutter (two numbers each) look from :0 too. With many
# tests at once their X servers filled that range: above it they leave it
# to the compositors.
X_SERVER_FIRST_DISPLAY=33

# Starts an X server (command and arguments, without a display number) on
# the first display number from X_SERVER_FIRST_DISPLAY that nobody uses; it
# says the number (-displayfd) once it is ready. When another test's server
# took that number between the look and the start, this one ends at once
# without a word (two servers starting on one number may both end; -nopn:
# also when it would get only some of the number's sockets), and the next
# free number is tried. Sets DISPLAY; the pid is in SPAWNED_NAME.
# Fails when no server has said its number in `seconds`.
start_x_server() { # NAME SECONDS COMMAND ARGS...
    local name=$1 seconds=$2 n pid deadline
    shift 2
    local number_file=$SYSTEM_TEST_TMP/display-number.$name
    deadline=$((SECONDS + seconds))
    n=$(free_display "$X_SERVER_FIRST_DISPLAY")
    while :; do
        : >"$number_file"
        spawn "$name" "$@" ":$n" -nopn -displayfd 3 3>"$number_file"
        pid=$!
        wait_for $((deadline - SECONDS)) x_server_told_or_gone "$number_file" "$pid" || return 1
        if [ -s "$number_file" ]; then
            export DISPLAY=":$(tr -dc 0-9 <"$number_file")"
            return 0
        fi
        wait "$pid" 2>/dev/null || true
        unset 'SYSTEM_TEST_PIDS[-1]'
        [ $SECONDS -lt $deadline ] || return 1
        n=$(free_display $((n + 1)))
    done
}

# Succeeds once the X server has said its number into FILE, or has ended.
x_server_told_or_gone() { # FILE PID
    [ -s "$1" ] || process_gone "$2"
}

start_xvfb() {
    local size=${1:-1920x1080}
    start_x_server XVFB 10 Xvfb -screen 0 "${size}x24" -nolisten tcp -noreset || fail "Xvfb did not start"
    wait_for 10 xdpyinfo || fail "Xvfb on $DISPLAY does not answer"
}

# Writes to $1 the configuration of an Xorg server with the dummy video
# driver, whose root window may grow to $2 x $3 pixels, with one output per
# Monitor section read from stdin (DUMMY0 for the first, and so on).
write_dummy_xorg_config() { # FILE WIDTH HEIGHT <MONITOR_SECTIONS
    local monitors ids i=0 id
    monitors=$(cat)
    ids=$(sed -n 's/^ *Identifier "\(.*\)"/\1/p' <<<"$monitors")
    {
        printf '%s\n' 'Section "ServerFlags"' '    Option "AutoAddDevices" "false"' \
            '    Option "AutoEnableDevices" "false"' 'EndSection' '' "$monitors" '' \
            'Section "Device"' '    Identifier "Dummy"' '    Driver "dummy"' '    VideoRam 256000'
        for id in $ids; do
            printf '    Option "monitor-DUMMY%d" "%s"\n' "$i" "$id"
            i=$((i + 1))
        done
        printf '%s\n' 'EndSection' '' 'Section "Screen"' '    Identifier "Screen"' '    Device "Dummy"' \
            "    Monitor \"$(head -1 <<<"$ids")\"" '    DefaultDepth 24' '    SubSection "Display"' '        Depth 24' \
            "        Virtual $2 $3" '    EndSubSection' 'EndSection' '' 'Section "ServerLayout"' \
            '    Identifier "Layout"' '    Screen "Screen"' 'EndSection'
    } >"$1"
}

# Xorg with the dummy video driver and configuration file $1, for desks of
# several monitors that RandR can change; ready once `check...` succeeds.
# Xorg needs root to run without a console of its own.
start_dummy_xorg() { # CONFIG CHECK...
    local config=$1
    shift
    [ "$(id -u)" = 0 ] || fail "Xorg with the dummy driver must run as root"
    if start_x_server XORG 30 Xorg -config "$config" -logfile "$SYSTEM_TEST_TMP/xorg.log" \
        -noreset -nolisten tcp -novtswitch -sharevts 2>"$SYSTEM_TEST_TMP/xorg.stderr" &&
        wait_for 20 "$@"; then
        return 0
    fi
    cat "$SYSTEM_TEST_TMP/xorg.log" "$SYSTEM_TEST_TMP/xorg.stderr" >&2 || true
    fail "Xorg with the dummy driver did not start"
}

start_openbox() {
    spawn OPENBOX openbox --sm-disable
    # openbox names itself (_NET_SUPPORTING_WM_CHECK) early in its start and
    # its theme (_OB_THEME) late: a window mapped between the two was seen
    # to stay unmapped and unframed for good (1 start in 4 on a busy machine).
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK _OB_THEME | grep -q "^_OB_THEME(UTF8_STRING) = "' ||
        fail "openbox did not start"
}

# i3, the tiling window manager, with a configuration of the test's own;
# ready once it names its IPC socket on the root window (i3-msg finds it
# there).
start_i3() {
    local config=$SYSTEM_TEST_TMP/i3.config
    printf '%s\n' '# i3 config file (v4)' 'font pango:monospace 8' >"$config"
    spawn I3 i3 -c "$config"
    wait_for 10 sh -c 'xprop -root I3_SOCKET_PATH | grep -q " = "' || fail "i3 did not start"
}

# A fresh 64-bit prefix of this test's own: it runs 32- and 64-bit programs.
# With WINE_PREFIX_MODEL set (CTest sets it), a copy of the prefix made
# there once for all the tests of a build (make_wine_prefix_model in
# win32/wine_lib.sh).
start_wine() {
    wine_environment "$SYSTEM_TEST_TMP/wineprefix"
    WINE_STARTED=1
    if [ -n "${WINE_PREFIX_MODEL:-}" ]; then
        [ -f "$WINE_PREFIX_MODEL/system.reg" ] ||
            fail "no Wine prefix in $WINE_PREFIX_MODEL: the test that makes it (the fixture ${BUILD:-BUILD}_wine_prefix) did not run or failed"
        copy_wine_prefix "$WINE_PREFIX_MODEL" "$WINEPREFIX" || fail "could not copy the Wine prefix $WINE_PREFIX_MODEL"
        # Wine's server and services start here, their output nowhere: a
        # fixture's outlive its setup, and CTest waits for every process
        # that holds the test's output.
        timeout $((60 * WINE_LIMIT_FACTOR)) "$WINE64" wineboot >/dev/null 2>&1 || fail "Wine does not start in the copied prefix"
    else
        init_wine_prefix || fail "wineboot did not finish"
    fi
}

# Readies the 32-bit Windows programs: natively where the kernel runs 32-bit
# code, else under emulation (use_i386_namespace). WINE32_MODE says which,
# and so does one line. Where neither works: status 1, the reason in
# WINE32_MODE; a set-up fault fails.
prepare_wine32() {
    local status=0
    WINE32_MODE=$(wine32_mode) || status=$?
    [ $status -ne 2 ] || fail "$WINE32_MODE"
    [ $status -eq 0 ] || return 1
    if [ "$WINE32_MODE" = native ]; then
        echo "${FAIL_CONTEXT:+$FAIL_CONTEXT: }32-bit code runs natively"
    else
        echo "${FAIL_CONTEXT:+$FAIL_CONTEXT: }32-bit code runs emulated ($EMULATOR_I386 in a user namespace of its own)"
        use_i386_namespace
    fi
}

# A test's prepare_wine32: where neither works, it is skipped, saying why in
# one line.
use_wine32() {
    prepare_wine32 || skip "$WINE32_MODE"
}

# A user namespace that runs i386 programs under the emulator, for as long
# as this test runs, and every Wine command (WINE32, WINE64, WINESERVER) a
# wrapper that enters it: the prefix must be made inside, since wineboot sets
# up its 32-bit half with 32-bit programs, and so Wine's whole life stays
# there. The namespace's last process, a placeholder, ends with the test
# (SYSTEM_TEST_OWNER), or is stopped with it.
use_i386_namespace() {
    local dir=$SYSTEM_TEST_TMP/i386-namespace variable wrapper
    mkdir -p "$dir"
    spawn I386_NAMESPACE exec_in_i386_namespace "$dir" \
        sh -c ': >"$0" && exec tail --pid="$1" -f /dev/null' "$dir/ready" "$SYSTEM_TEST_OWNER"
    wait_for 10 test -e "$dir/ready" || fail "no user namespace for the emulator could be made"
    for variable in WINE32 WINE64 WINESERVER; do
        wrapper=$dir/$(basename "${!variable}")
        printf '#!/bin/sh\nexec nsenter --target %s --user -- %s "$@"\n' "$SPAWNED_I386_NAMESPACE" "${!variable}" >"$wrapper"
        chmod 755 "$wrapper"
        printf -v "$variable" '%s' "$wrapper"
    done
    WINE_LIMIT_FACTOR=$EMULATION_LIMIT_FACTOR
}

# Qt wants a private runtime folder; give it one that goes with the test.
use_own_runtime_dir() {
    export XDG_RUNTIME_DIR=$SYSTEM_TEST_TMP/runtime
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# Succeeds while NAME has an owner on the session bus. Asking starts nothing.
bus_has_name() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# Writes to FILE the configuration of a session bus listening on SOCKET
# that starts no services on demand: everything on it is started, and
# stopped, by the test (a service started on demand would outlive it).
write_session_bus_config() { # FILE SOCKET
    cat >"$1" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$2</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
}

# A session bus of its own (NAME tells several apart), starting no services
# on demand. With VARIABLE (a local one of the caller's, say) its address
# goes there instead, and is not exported: the caller hands it to the
# program that wants it.
start_session_bus() { # NAME [VARIABLE]
    local name=$1 variable=${2:-DBUS_SESSION_BUS_ADDRESS} socket=$SYSTEM_TEST_TMP/bus-$1 config=$SYSTEM_TEST_TMP/bus-$1.conf
    write_session_bus_config "$config" "$socket"
    spawn "BUS_$name" dbus-daemon --nofork --config-file="$config"
    printf -v "$variable" '%s' "unix:path=$socket"
    [ "$variable" != DBUS_SESSION_BUS_ADDRESS ] || export DBUS_SESSION_BUS_ADDRESS
    DBUS_SESSION_BUS_ADDRESS=unix:path=$socket wait_for 10 bus_has_name org.freedesktop.DBus ||
        fail "the session bus $name did not start"
}

start_pipewire() {
    spawn PIPEWIRE "${DESKTOP_RUN[@]}" pipewire
    follow_into_desktop PIPEWIRE
    wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start"
}

# Waits until the XWayland of COMPOSITOR answers on $DISPLAY. XWayland 24.1
# built with libei looks for an input server to hand XTest (the tests'
# xdotool) to at the first XTest event it gets: the compositor's own (KWin
# 6.7 gives it one), else the desktop portal's where the compositor asks for
# that (Mutter 50), else none, and then it keeps XTest to itself as before,
# but loses that first event (seen on sway 1.12: a test's first click). A
# click where the pointer stands, before there is any window to take it, is
# that first event: no typing of a test is lost, and on GNOME the portal a
# test starts later is not asked for a consent dialog for XWayland.
xwayland_ready() { # COMPOSITOR
    local x y
    wait_for 20 xdpyinfo || fail "$1's XWayland on $DISPLAY does not answer"
    read -r x y < <(xdotool getmouselocation | sed -E 's/^x:(-?[0-9]+) y:(-?[0-9]+).*/\1 \2/')
    xdotool mousemove -- "$x" "$y" click 1 || fail "$1's XWayland took no XTest click"
}

# The prefix that runs GNOME's compositor (Mutter or GNOME Shell) from the
# desktop under test, into MUTTER_RUN. Mutter 50 starts XWayland with
# -enable-ei-portal: XWayland then asks the desktop portal for an input
# server for XTest (the tests' xdotool), which a test's portal grants only
# through a consent dialog of its own. In a desktop's sandbox (DESKTOP_ROOT,
# wayland_lib.sh) the compositor finds an XWayland there that drops that
# option and keeps XTest to itself, as before Mutter 50; the program itself
# uses no XTest on Wayland.
gnome_compositor_run() {
    local wrapper=$SYSTEM_TEST_TMP/xwayland-without-portal real=$SYSTEM_TEST_TMP/Xwayland
    MUTTER_RUN=("${DESKTOP_RUN[@]}")
    [ ${#DESKTOP_RUN[@]} -gt 0 ] || return 0
    printf '%s\n' '#!/bin/sh' 'for a do' '    shift' '    [ "$a" = -enable-ei-portal ] || set -- "$@" "$a"' 'done' \
        "exec $real \"\$@\"" >"$wrapper"
    chmod 755 "$wrapper"
    : >"$real"
    unset 'MUTTER_RUN[-1]'
    MUTTER_RUN+=(--ro-bind "$DESKTOP_ROOT/usr/bin/Xwayland" "$real" --ro-bind "$wrapper" /usr/bin/Xwayland --)
}

# Headless Mutter with one virtual monitor, on the session bus and PipeWire
# started before; what it says goes to mutter.log in the test's folder.
# With --xwayland it runs XWayland too, and a placeholder command of ours
# inside the session hands over XWayland's DISPLAY and XAUTHORITY (Mutter
# ends when that command ends, so it is stopped first).
# With GNOME_COMPOSITOR=gnome-shell the real GNOME Shell instead of bare
# Mutter (start_gnome_shell).
start_mutter() {
    local size=$1 xwayland=${2:-} env_file=$SYSTEM_TEST_TMP/mutter.env placeholder monitors=() more
    # MUTTER_MORE_MONITORS: the sizes of further virtual monitors, right of
    # the first one, which is the primary.
    for more in ${MUTTER_MORE_MONITORS:-}; do monitors+=(--virtual-monitor "$more"); done
    export WAYLAND_DISPLAY=clicker-mutter-$$
    gnome_compositor_run
    if [ "${GNOME_COMPOSITOR:-mutter}" = gnome-shell ]; then
        start_gnome_shell "$xwayland" --virtual-monitor "$size" "${monitors[@]}"
    elif [ "$xwayland" = --xwayland ]; then
        # A Mutter started before in this folder left its file.
        rm -f "$env_file"
        spawn MUTTER "${MUTTER_RUN[@]}" mutter --headless --wayland --wayland-display="$WAYLAND_DISPLAY" \
            --virtual-monitor "$size" "${monitors[@]}" -- sh -c 'env >"$0.part" && mv "$0.part" "$0" && exec sleep 100000' \
            "$env_file" 2>"$SYSTEM_TEST_TMP/mutter.log"
        follow_into_desktop MUTTER "$SYSTEM_TEST_TMP/mutter.log"
        wait_for 20 test -s "$env_file" || fail "Mutter did not start its session"
        DISPLAY=$(sed -n 's/^DISPLAY=//p' "$env_file")
        XAUTHORITY=$(sed -n 's/^XAUTHORITY=//p' "$env_file")
        export DISPLAY XAUTHORITY
        # The placeholder is Mutter's child: stopped before Mutter, by pid.
        # It writes the file just before it becomes sleep.
        wait_for 5 pgrep -P "$SPAWNED_MUTTER" -x sleep || fail "Mutter's session command is missing"
        placeholder=$(pgrep -P "$SPAWNED_MUTTER" -x sleep)
        SYSTEM_TEST_PIDS+=("$placeholder")
        SPAWNED_MUTTER_SESSION=$placeholder
        xwayland_ready Mutter
    else
        spawn MUTTER "${MUTTER_RUN[@]}" mutter --headless --wayland --no-x11 --wayland-display="$WAYLAND_DISPLAY" \
            --virtual-monitor "$size" "${monitors[@]}" 2>"$SYSTEM_TEST_TMP/mutter.log"
        follow_into_desktop MUTTER "$SYSTEM_TEST_TMP/mutter.log"
    fi
    wait_for 20 bus_has_name org.gnome.Mutter.RemoteDesktop || fail "Mutter's remote-desktop service did not appear"
    wait_for 10 bus_has_name org.gnome.Mutter.ScreenCast || fail "Mutter's screen-cast service did not appear"
}

# GNOME Shell headless, for start_mutter: --xwayland (or nothing), then
# Mutter's options. It ends without logind, so it gets a system bus of its
# own (told to it alone: the test's tools stay on the session bus). It runs
# no session command: its log names XWayland's display, and the authority
# file is in the runtime folder. It starts in the overview, which would take
# the clicks meant for windows: closed once the shell's start is complete.
start_gnome_shell() { # [--xwayland] MUTTER_OPTIONS...
    local xwayland=$1 system_bus config=$SYSTEM_TEST_TMP/gnome-shell-config
    shift
    [ "$xwayland" = --xwayland ] || set -- --no-x11 "$@"
    start_session_bus system system_bus
    # Run as root (as the tests are), the shell says so in a banner at the
    # top of the screen, above every window, for as long as the user does
    # nothing: its settings (a file, as no settings service runs here) have
    # banners off, as a user's who chose Do Not Disturb.
    mkdir -p "$config/glib-2.0/settings"
    printf '%s\n' '[org/gnome/desktop/notifications]' 'show-banners=false' >"$config/glib-2.0/settings/keyfile"
    GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$config DBUS_SYSTEM_BUS_ADDRESS=$system_bus \
        spawn MUTTER "${MUTTER_RUN[@]}" gnome-shell --headless --wayland \
        --wayland-display="$WAYLAND_DISPLAY" "$@" 2>"$SYSTEM_TEST_TMP/mutter.log"
    follow_into_desktop MUTTER "$SYSTEM_TEST_TMP/mutter.log"
    wait_for 30 bus_has_name org.gnome.Shell || fail "GNOME Shell did not start: $(tail -5 "$SYSTEM_TEST_TMP/mutter.log")"
    if [ "$xwayland" = --xwayland ]; then
        wait_for 20 grep -q 'Using public X11 display :' "$SYSTEM_TEST_TMP/mutter.log" || fail "GNOME Shell started no XWayland"
        DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$SYSTEM_TEST_TMP/mutter.log" | tail -1)
        XAUTHORITY=$(echo "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*)
        export DISPLAY XAUTHORITY
        xwayland_ready "GNOME Shell"
    fi
    # Until the shell's start is complete a pane in front of everything
    # takes every event; the overview opens as the start's last step, and
    # closed during that step, it leaves the pane there for good.
    wait_for 30 grep -q 'GNOME Shell started at' "$SYSTEM_TEST_TMP/mutter.log" ||
        fail "GNOME Shell's start did not complete: $(tail -3 "$SYSTEM_TEST_TMP/mutter.log")"
    gnome_shell_call org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null ||
        fail "GNOME Shell did not close its overview"
    wait_for 10 overview_is false || fail "GNOME Shell's overview stays open"
}

# Succeeds while GNOME Shell's overview is open (true) or closed (false).
overview_is() { # true|false
    prints "(<$1>,)" gnome_shell_call org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive
}

gnome_shell_call() { # METHOD ARGS...
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method "$@"
}

# The click run (set_click_run) at point (X, Y), as the click target logged
# it after line FROM of LOG (the line count before the press of Stat): as
# many left presses as the run gives (expect_click_run_presses), each
# released before the next press, all at the point, the first to the last
# within the run, and then none for half a second. Waits for the run to
# begin and to end. Sets RUN_PRESSES.
#
# A program started with the tick probe (TICK_PROBE) tells how many ticks
# its timer gave: then one press for each must have arrived, and the window
# holds the periods the timer went through. A loaded machine's late loop
# takes several periods as one tick, as the program's timers are meant to,
# which from outside looks just like a click lost on its way; the probe
# tells the two apart.
#
# The target reads each press some time after the program sent it: a
# compositor that stalls hands on what queued meanwhile in one burst (on a
# loaded machine Mutter stalls for a quarter of a second and more just after
# the run's first press, by the times it gives the events). So the run is not
# taken as over before its length has passed since its first press, and the
# last press may come as much later as the longest stall seen in the run
# (the largest gap between presses, less one period): the program's ticks
# never bunch, so a stall shows as such a gap. A run that goes on clicking,
# or whose clicks drift late press by press, still fails.
#
# With --stalls-drop-ticks, a stall may also cost ticks: a Windows timer
# that could not tick for a while ticks once, not for each period missed
# (under Wine the monitors changing holds every program's message loop so).
# The fewest presses the run must give is then lowered by the whole
# periods each gap between presses had beyond its own; a run that stops
# early, or thins out without such gaps, still fails.
expect_click_run() { # LOG FROM X Y [--stalls-drop-ticks]
    local log=$1 from=$2 point="$3 $4" clicks presses releases others first last stall stalled dropped away period length
    read -r period length < <(click_run_setting)
    wait_run_over "$log" "$from"
    clicks=$(lines_after "$log" "$from" press release)
    presses=$(grep -c '^press ' <<<"$clicks" || true)
    releases=$(grep -c '^release ' <<<"$clicks" || true)
    # The compositor may take the pointer off the target for a moment (a
    # leave, then an enter: sway does so when the output under it changes
    # its mode), and a click then reaches no window at all; each such moment
    # excuses the ticks that could have fallen in it. A moment that does not
    # end, and a drop with no such moment (a session renewal's), excuse
    # nothing.
    away=$(lines_after "$log" "$from" press enter leave | awk -v period="$period" '
        $1 == "press" { begun = 1 }
        $1 == "leave" && begun { left = $2 }
        $1 == "enter" && left { away += int(($4 - left) / (period * 1000)) + 1; left = 0 }
        END { print away + 0 }')
    read -r first last stall dropped stalled < <(awk -v period="$period" '
        $1 == "press" {
            if (n++ == 0) first = $5
            else {
                gap = $5 - t - period * 1000
                if (gap > stall) { stall = gap; stalled = n }
                dropped += int(gap / (period * 1000))
            }
            t = $5
        }
        END { print first, t, stall + 0, dropped + 0, stalled + 0 }' <<<"$clicks")
    # Told before the counts are judged: where a press is missing, the gaps
    # show when.
    echo "first to last click: $(((last - first) / 1000)) ms, longest stall $((stall / 1000)) ms (before press $stalled)"
    [ "${5:-}" = --stalls-drop-ticks ] || dropped=0
    expect_run_presses "$presses" "left presses" "$dropped" "$away"
    [ "$releases" -eq "$presses" ] || fail "$presses presses but $releases releases"
    others=$(grep -v -E "^(press|release) 1 $point " <<<"$clicks" || true)
    [ -z "$others" ] || fail "clicks elsewhere or with other buttons: $others"
    # Each tick's press comes before its release, and both before the next
    # tick's.
    others=$(awk '$1 != (NR % 2 ? "press" : "release") { print "line " NR ": " $0; exit }' <<<"$clicks")
    [ -z "$others" ] || fail "presses and releases out of turn, from $others"
    [ $((last - first)) -le $((length * 1000 + stall)) ] ||
        fail "clicks went on for $(((last - first) / 1000)) ms of a $length ms run (longest stall between presses $((stall / 1000)) ms)"
    RUN_PRESSES=$presses
}

# Waits until the click run that began clicking into LOG after line FROM
# is over: its length has passed since, and then no line for half a second
# (25 periods: a run that had not ended would have clicked in it).
wait_run_over() { # LOG FROM
    local length
    read -r _ length < <(click_run_setting)
    wait_for 10 lines_reach "$1" "$2" 1 press || fail "the run did not click within 10 s of the press of Stat"
    sleep "$(awk -v ms="$length" 'BEGIN { printf "%.3f", ms / 1000 }')"
    wait_quiet "$1" 500 10 || fail "clicks still arrive 10 s after the run began"
}

# A value clamped into LOW..HIGH.
clamp() { # VALUE LOW HIGH
    if [ "$1" -lt "$2" ]; then echo "$2"; elif [ "$1" -gt "$3" ]; then echo "$3"; else echo "$1"; fi
}

# Runs $build/Project1 with the given environment changes; sets STATUS and
# MESSAGE (its whole error output).
run_program() {
    local err=$SYSTEM_TEST_TMP/stderr
    STATUS=0
    timeout 20 env "$@" "$build/Project1" 2>"$err" >/dev/null || STATUS=$?
    MESSAGE=$(cat "$err")
}

# After run_program: the program refused to start, with status 1 and one
# line matching the pattern.
expect_refusal() { # what pattern
    [ "$STATUS" -ne 124 ] || fail "$1: the program did not end"
    [ "$STATUS" -eq 1 ] || fail "$1: the program ended with status $STATUS, want 1"
    [ "$(wc -l <<<"$MESSAGE")" -eq 1 ] || fail "$1: want one line, got: $MESSAGE"
    grep -q -E "$2" <<<"$MESSAGE" || fail "$1: the message does not say why: $MESSAGE"
    echo "$1: status $STATUS, '$MESSAGE'"
}

# The Wayland socket a compositor made in runtime folder $1, once it is there.
wayland_socket_in() {
    local socket
    for socket in "$1"/wayland-*; do
        [ -S "$socket" ] && echo "$socket" && return 0
    done
    return 1
}

# Headless sway (wlroots) with XWayland. Clients reach it by the socket's
# full path, so they keep the test's own runtime folder.
start_sway() { # [SIZE [SCALE]]
    local size=${1:-1920x1080} scale=${2:-1} dir=$SYSTEM_TEST_TMP/sway run_as=() socket
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    if [ "$(id -u)" -eq 0 ] && [ ${#DESKTOP_RUN[@]} -eq 0 ]; then
        # Debian 12's sway refuses to run as root (Debian 13's runs): it runs
        # as nobody in a runtime folder of nobody's. XWayland would make the X
        # socket folder its own if it were missing; it belongs to root, open
        # to all.
        [ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix
        chmod 711 "$SYSTEM_TEST_TMP"
        chown nobody "$dir/runtime"
        run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    # XWayland starts with sway; its display goes into a file for us.
    printf '%s\n' "output HEADLESS-1 mode $size position 0 0 scale $scale" "xwayland force" \
        "exec sh -c 'echo \"\$DISPLAY\" >\"\$XDG_RUNTIME_DIR/x-display\"'" >"$dir/config"
    # sway gives its XWayland no authority file, and the test's X clients
    # may be another user than sway's: they get in without one.
    printf '#!/bin/sh\nexec /usr/bin/Xwayland "$@" -ac\n' >"$dir/xwayland"
    chmod 755 "$dir" "$dir/xwayland"
    chmod 644 "$dir/config"
    spawn SWAY env -i PATH=/usr/bin:/bin HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" WLR_XWAYLAND="$dir/xwayland" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${DESKTOP_RUN[@]}" "${run_as[@]}" sway -c "$dir/config" 2>"$SYSTEM_TEST_TMP/sway.log"
    follow_into_desktop SWAY "$SYSTEM_TEST_TMP/sway.log"
    wait_for 20 wayland_socket_in "$dir/runtime" || fail "sway did not start: $(tail -5 "$SYSTEM_TEST_TMP/sway.log")"
    wait_for 20 test -s "$dir/runtime/x-display" || fail "sway started no XWayland"
    socket=$(wayland_socket_in "$dir/runtime")
    export WAYLAND_DISPLAY=$socket
    # swaymsg finds sway here.
    SWAYSOCK=$(echo "$dir"/runtime/sway-ipc.*.sock)
    export SWAYSOCK
    DISPLAY=$(cat "$dir/runtime/x-display")
    # sway runs its commands with no DISPLAY when its XWayland did not
    # start: wlroots found no free display among :0 to :32, say (its log
    # tells; X_SERVER_FIRST_DISPLAY).
    [ -n "$DISPLAY" ] || fail "sway ran its command without an XWayland display: $(grep -a -i xwayland "$SYSTEM_TEST_TMP/sway.log" | tail -3)"
    export DISPLAY
    xwayland_ready sway
}

# Headless labwc (wlroots, as sway) with XWayland: LABWC_OUTPUTS (1 unless
# given) outputs HEADLESS-1 and on of SIZE pixels at SCALE, side by side left
# to right, set by wlr-randr once labwc is up. Clients reach it by the
# socket's full path, as sway.
start_labwc() { # [SIZE [SCALE]]
    local size=${1:-1920x1080} scale=${2:-1} dir=$SYSTEM_TEST_TMP/labwc socket output x=0
    mkdir -p "$dir/runtime" "$dir/config"
    chmod 700 "$dir/runtime"
    # labwc gives its XWayland no authority file either.
    printf '#!/bin/sh\nexec /usr/bin/Xwayland "$@" -ac\n' >"$dir/xwayland"
    chmod 755 "$dir/xwayland"
    spawn LABWC env -i PATH=/usr/bin:/bin HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" WLR_XWAYLAND="$dir/xwayland" \
        WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="${LABWC_OUTPUTS:-1}" WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${DESKTOP_RUN[@]}" labwc -C "$dir/config" -s 'sh -c "echo \"\$DISPLAY\" >\"\$XDG_RUNTIME_DIR/x-display\""' \
        2>"$SYSTEM_TEST_TMP/labwc.log"
    follow_into_desktop LABWC "$SYSTEM_TEST_TMP/labwc.log"
    wait_for 20 wayland_socket_in "$dir/runtime" || fail "labwc did not start: $(tail -5 "$SYSTEM_TEST_TMP/labwc.log")"
    wait_for 20 test -s "$dir/runtime/x-display" || fail "labwc started no XWayland"
    socket=$(wayland_socket_in "$dir/runtime")
    export WAYLAND_DISPLAY=$socket
    for ((output = 1; output <= ${LABWC_OUTPUTS:-1}; output++)); do
        "${DESKTOP_RUN[@]}" wlr-randr --output "HEADLESS-$output" --custom-mode "$size" --scale "$scale" --pos "$x,0" ||
            fail "labwc refused the size of output HEADLESS-$output"
        x=$((x + $(awk -v n="${size%x*}" -v s="$scale" 'BEGIN { print int(n / s) }')))
    done
    DISPLAY=$(cat "$dir/runtime/x-display")
    export DISPLAY
    xwayland_ready labwc
}

# Headless KWin (KDE Plasma) with XWayland, on a session bus of its own; its
# output has SIZE pixels (KWin takes the size in logical pixels). With
# KWIN_OUTPUTS=N it has N such outputs side by side, left to right.
# KWin reads desktop entries from XDG_DATA_DIRS as the caller sets it.
start_kwin() { # [SIZE [SCALE]]
    local size=${1:-1920x1080} scale=${2:-1} dir=$SYSTEM_TEST_TMP/kwin placeholder
    mkdir -p "$dir/runtime" "$dir/bin" "$dir/home/.config/menus"
    chmod 700 "$dir/runtime"
    # The installed binary carries a file capability that containers cannot
    # grant; a copy without it, under the same name, starts.
    "${DESKTOP_RUN[@]}" cat /usr/bin/kwin_wayland >"$dir/bin/kwin_wayland"
    chmod 755 "$dir/bin/kwin_wayland"
    # No hot corner: the overview it opens would push the pointer back off
    # the top-left pixel. No barrier between outputs: it holds the pointer
    # back at each edge it crosses, by 100 pixels of the move.
    printf '%s\n' '[Effect-overview]' 'BorderActivate=9' '[Windows]' 'ElectricBorderPushbackPixels=0' \
        '[EdgeBarrier]' 'EdgeBarrier=0' 'CornerBarrier=false' >"$dir/home/.config/kwinrc"
    # KWin 6.7 hands XWayland an input server of its own (LIBEI_SOCKET), and
    # XWayland sends it every XTest event (the tests' xdotool): KWin plays
    # them as its pointer's and keyboard's, and drops some of a quick
    # xdotool run. XWayland started without it keeps XTest to itself, as
    # with KWin 6.3; the program itself uses no XTest on Wayland.
    printf '#!/bin/sh\nunset LIBEI_SOCKET\nexec /usr/bin/Xwayland "$@"\n' >"$dir/bin/Xwayland"
    chmod 755 "$dir/bin/Xwayland"
    # KWin 6 gives its virtual output a mode of the size times the scale,
    # but the scale itself from its output settings (1 without them).
    printf '[{"name":"outputs","data":[{"connectorName":"Virtual-0","mode":{"width":%s,"height":%s,"refreshRate":60000},"scale":%s}]},%s]\n' \
        "${size%x*}" "${size#*x}" "$scale" '{"name":"setups","data":[{"lidClosed":false,"outputs":[{"enabled":true,"outputIndex":0,"position":{"x":0,"y":0},"priority":0}]}]}' \
        >"$dir/home/.config/kwinoutputconfig.json"
    # KWin 6 sees only the desktop entries an applications menu takes in, and
    # without Plasma there is none.
    printf '%s\n' '<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>' \
        >"$dir/home/.config/menus/applications.menu"
    # KWin hands its session command XWayland's display; this one writes it
    # down and waits (KWin ends when it ends, so it is stopped first). KWin 6
    # starts XWayland itself only when the first X client comes.
    printf '#!/bin/sh\nenv >"$0.env.part" && mv "$0.env.part" "$0.env" && exec sleep 100000\n' >"$dir/session"
    chmod 755 "$dir/session"
    rm -f "$dir/session.env"
    # KWin 6 asks for the desktop portal as it starts: a bus that started it
    # on demand would leave the portal's document store mounted in the
    # test's runtime folder, and running, after the test.
    write_session_bus_config "$dir/bus.conf" "$dir/bus"
    spawn KWIN_BUS dbus-daemon --nofork --config-file="$dir/bus.conf" 2>/dev/null
    wait_for 10 test -S "$dir/bus" || fail "the session bus for KWin did not start"
    # Its scripts' output goes into its log (kwin_stacking).
    spawn KWIN env PATH="$dir/bin:$PATH" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
        QT_LOGGING_RULES=kwin_scripting.debug=true \
        XDG_CACHE_HOME="$dir/home/.cache" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" \
        "${DESKTOP_RUN[@]}" "$dir/bin/kwin_wayland" --virtual --output-count "${KWIN_OUTPUTS:-1}" --no-lockscreen --socket wayland-kwin \
        --width "$(awk -v n="${size%x*}" -v s="$scale" 'BEGIN { print int(n / s) }')" \
        --height "$(awk -v n="${size#*x}" -v s="$scale" 'BEGIN { print int(n / s) }')" --scale "$scale" --xwayland \
        --exit-with-session "$dir/session" 2>"$SYSTEM_TEST_TMP/kwin.log"
    follow_into_desktop KWIN "$SYSTEM_TEST_TMP/kwin.log"
    wait_for 20 test -S "$dir/runtime/wayland-kwin" || fail "KWin did not start: $(tail -5 "$SYSTEM_TEST_TMP/kwin.log")"
    export WAYLAND_DISPLAY=$dir/runtime/wayland-kwin
    wait_for 20 test -s "$dir/session.env" || fail "KWin did not start its session: $(tail -5 "$SYSTEM_TEST_TMP/kwin.log")"
    # It writes the file just before it becomes sleep.
    wait_for 5 pgrep -P "$SPAWNED_KWIN" -x sleep || fail "KWin's session command is missing"
    placeholder=$(pgrep -P "$SPAWNED_KWIN" -x sleep)
    SYSTEM_TEST_PIDS+=("$placeholder")
    SPAWNED_KWIN_SESSION=$placeholder
    DISPLAY=$(sed -n 's/^DISPLAY=//p' "$dir/session.env")
    [ -n "$DISPLAY" ] || fail "KWin started no XWayland"
    export DISPLAY
    # KWin 6 gives its XWayland an authority file; Debian 12's KWin none.
    XAUTHORITY=$(sed -n 's/^XAUTHORITY=//p' "$dir/session.env")
    if [ -n "$XAUTHORITY" ]; then export XAUTHORITY; else unset XAUTHORITY; fi
    xwayland_ready KWin
}

# Saves a screenshot of the whole display where a person can look at it.
screenshot() {
    local file=$1
    mkdir -p "$(dirname "$file")"
    import -window root "$file" 2>/dev/null || echo "note: screenshot $file failed" >&2
}

# ------------------------------------------------------------ driving a window
# As a user does, with xdotool, on the window of the Linux or the Windows
# program alike. Places and the caption come from the program's own design
# table: set DESIGN_QUERY to the command that answers (design_query, or
# window_probe.exe design under Wine).

DESIGN_QUERY=()

# What the program's timers did, as the tick probe preloaded into it logs
# it (tests/system/tick_probe.cpp): a test starts the program as
# `spawn NAME "${TICK_PROBE[@]}" "$build/Project1"` (use_program sets it).
TICK_PROBE_LOG=$SYSTEM_TEST_TMP/program-ticks.log
TICK_PROBE=()

# The Linux build in folder BUILD is the program under test: its design is
# asked of that build's design_query, and it gets a runtime folder of its own.
use_program() { # BUILD
    DESIGN_QUERY=("$1/design_query")
    [ -x "${DESIGN_QUERY[0]}" ] || fail "no design_query in $1: build the tests' tools"
    [ -f "$1/tick_probe.so" ] || fail "no tick_probe.so in $1: build the tests' tools"
    TICK_PROBE=(env "LD_PRELOAD=$1/tick_probe.so${LD_PRELOAD:+ $LD_PRELOAD}" "TICK_PROBE_LOG=$TICK_PROBE_LOG")
    use_own_runtime_dir
}

# The ticks of the program's last started timer of PERIOD ms, from the tick
# probe's log: "TICKS PERIODS", the periods that passed by its last tick (a
# loop that came late to it read several as one tick). Fails without a log.
program_ticks() { # PERIOD
    [ -s "$TICK_PROBE_LOG" ] || return 1
    awk -v period="$1" '
        $1 == "start" && $4 == period { timer = $2 " " $3; ticks = periods = 0; next }
        $1 == "start" && $2 " " $3 == timer { timer = "" }
        $1 == "tick" && $2 " " $3 == timer && $5 > 0 { ticks++; periods += $5 }
        END { if (timer == "" && ticks == 0) exit 1; print ticks, periods }' "$TICK_PROBE_LOG"
}

# Fails unless PRESSES, counted from one click run (set_click_run), are what
# it gives: with the tick probe, one for each tick of the program's timer
# (less at most AWAY, ticks that fell while the compositor had taken the
# pointer off the target: see expect_click_run), and the periods it went
# through as many as the run's length holds (the window of
# expect_click_run_presses); else PRESSES in that window, with DROPPED
# ticks lost in stalls excused.
expect_run_presses() { # PRESSES WHAT [DROPPED [AWAY]]
    local period ticks periods away=${4:-0} excused=""
    read -r period _ < <(click_run_setting)
    if read -r ticks periods < <(program_ticks "$period"); then
        expect_click_run_presses "$periods" "$2: the program's timer ($ticks ticks, and $((periods - ticks)) periods missed by a late loop)"
        [ "$away" -eq 0 ] || excused=" (at most $away of them while the compositor had the pointer off the target)"
        [ "$1" -le "$ticks" ] && [ "$1" -ge $((ticks - away)) ] ||
            fail "$2: $1 presses arrived of the $ticks ticks the program's timer gave$excused"
        echo "$2: $1 of the $ticks ticks of the program's timer$excused"
    else
        expect_click_run_presses "$1" "$2" "${3:-0}"
    fi
}

# The test is of an X11 session, even when run from a Wayland one; with a
# BUILD, of that Linux build (use_program), else of a program that answers
# the design itself (a Windows one through its window probe).
use_x11_session() { # [BUILD]
    unset WAYLAND_DISPLAY
    if [ -n "${1:-}" ]; then use_program "$1"; else use_own_runtime_dir; fi
}

# The window's design: design caption | control NAME | rect NAME | text NAME | form.
design() {
    design_answer "$@"
    echo "$DESIGN_ANSWER"
}

# As design, into DESIGN_ANSWER. Each answer is asked once and kept in a
# file, so that command substitutions share it too (a Windows helper takes
# a Wine start), and in this shell, where the clicks of a test ask it again
# and again.
declare -A DESIGN_KEPT=()
design_answer() {
    local key="$*" cache=$SYSTEM_TEST_TMP/design-answers answer
    if [ -n "${DESIGN_KEPT[$key]+set}" ]; then
        DESIGN_ANSWER=${DESIGN_KEPT[$key]}
        return 0
    fi
    answer=$(awk -F'\t' -v key="$key" '$1 == key { print $2; found = 1; exit } END { exit !found }' "$cache" 2>/dev/null) || {
        [ ${#DESIGN_QUERY[@]} -gt 0 ] ||
            fail "no one to ask the design: set DESIGN_QUERY (the Linux build's design_query, or \"\$WINE\" window_probe.exe design)"
        answer=$("${DESIGN_QUERY[@]}" "$@" | tr -d '\r') && [ -n "$answer" ] ||
            fail "the design does not answer '$key'"
        printf '%s\t%s\n' "$key" "$answer" >>"$cache"
    }
    DESIGN_KEPT[$key]=$answer
    DESIGN_ANSWER=$answer
}

# The point the program's X and Y fields start with: "X Y".
design_point() {
    echo "$(design text Edit1) $(design text Edit2)"
}

# The window's design place pulled wholly onto a primary screen of
# WIDTH x HEIGHT, as near to it as fits, where the window opens when its
# title bar would lie partly off that screen: "LEFT TOP WIDTH HEIGHT".
design_place_fitted() { # WIDTH HEIGHT
    local left top width height
    read -r left top width height <<<"$(design form)"
    echo "$(clamp "$left" 0 $(($1 - width))) $(clamp "$top" 0 $(($2 - height))) $width $height"
}

# $1 as a regular expression (extended, as xdotool and sway read one) that
# matches that text alone: a caption's own special characters taken
# literally.
regex_literal() { # TEXT
    sed 's/[][\.^$*+?(){}|]/\\&/g' <<<"$1"
}

# The ids of the mapped windows whose name is exactly $1, one a line.
# Mutter 48 draws an X window's frame in a client of its own, whose frame
# window carries the same name: those are left out.
named_windows() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$(regex_literal "$1")\$" 2>/dev/null); do
        xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"mutter-x11-frames"' || echo "$id"
    done
}

# Prints the id of the one mapped window whose name is exactly $1, waiting
# up to $2 seconds (15 if not given) for it.
wait_window() {
    local seconds=${2:-15} deadline ids
    deadline=$((SECONDS + seconds))
    while :; do
        ids=$(named_windows "$1")
        if [ -n "$ids" ]; then
            head -1 <<<"$ids"
            return 0
        fi
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Waits (10 s at most) until window $1 has been placed and sized: no event
# tells that the last move or resize of the window manager or the program
# is done, so its geometry must hold for 0.3 s.
wait_settled() { # WINDOW
    local before after deadline=$((SECONDS + 10))
    before=$(xwininfo -id "$1" 2>/dev/null | grep -E 'Absolute|Width|Height')
    while [ $SECONDS -lt $deadline ]; do
        sleep 0.3
        after=$(xwininfo -id "$1" 2>/dev/null | grep -E 'Absolute|Width|Height')
        [ "$after" != "$before" ] || return 0
        before=$after
    done
    return 1
}

# Waits until the window manager (openbox) has framed window $1 and the
# program has fitted it into the frame.
wait_framed() { # WINDOW
    wait_for 10 read_frame_extents "$1" && wait_settled "$1"
}

# Succeeds while a mapped window named exactly $1 exists.
window_exists() {
    [ -n "$(named_windows "$1")" ]
}

# The program's window, once it is mapped (waits up to 15 s).
clicker_window() {
    wait_window "$(design caption)" 15
}

# Sets CLIENT_X CLIENT_Y CLIENT_W CLIENT_H: the window's inner area in root
# pixels (xwininfo's absolute position is the client's own, inside the frame).
# Fails when the window is gone. Every click on a control asks it, so it
# costs two processes, not six.
read_client_geometry() {
    read -r CLIENT_X CLIENT_Y CLIENT_W CLIENT_H < <(xwininfo_geometry -id "$1") && [ -n "$CLIENT_H" ]
}

# "X Y WIDTH HEIGHT" of the window that `xwininfo ARGS...` tells of,
# nothing when it tells of none.
xwininfo_geometry() { # XWININFO_ARGS...
    xwininfo "$@" 2>/dev/null | awk '
        /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
        END { if (h != "") print x, y, w, h }'
}

# The root window's size, "WIDTHxHEIGHT" (RandR changes it). Not read from
# xdpyinfo: with four monitors it writes some 100 KB, and a reader that
# stops at the line it wants (grep -q) ends it by SIGPIPE, which pipefail
# takes for a failure nearly every time.
root_size() {
    local x y width height
    read -r x y width height < <(xwininfo_geometry -root) && [ -n "$height" ] && echo "${width}x$height"
}

# Prints the pointer position as "X Y" (left of or above the primary
# monitor, on a desk of several, they are negative).
pointer_position() {
    local where
    where=$(xdotool getmouselocation) && [[ "$where" =~ ^x:(-?[0-9]+)\ y:(-?[0-9]+) ]] &&
        echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# Sets CENTRE_X CENTRE_Y: the root position of the centre of control $2 of
# window $1. Fails when the window is gone.
read_control_centre() { # WINDOW CONTROL
    read_client_geometry "$1" || return 1
    client_control_centre "$2"
}

# As read_control_centre, in the window whose inner area
# read_client_geometry read last.
client_control_centre() { # CONTROL
    local x y
    design_answer control "$1"
    read -r x y <<<"$DESIGN_ANSWER"
    CENTRE_X=$((CLIENT_X + x))
    CENTRE_Y=$((CLIENT_Y + y))
}

# Prints the root position of the centre of control $2 of window $1.
control_centre() { # WINDOW CONTROL
    read_control_centre "$1" "$2" && echo "$CENTRE_X $CENTRE_Y"
}

# The pointer is moved there first, unless it is there already: xdotool's
# --sync waits for a motion, and a move to where the pointer stands makes
# none (it then gives up after 15 s).
click_control() { # WINDOW CONTROL
    read_control_centre "$1" "$2" || return 1
    if pointer_at "$CENTRE_X" "$CENTRE_Y"; then
        xdotool click 1
    else
        xdotool mousemove --sync "$CENTRE_X" "$CENTRE_Y" click 1
    fi
}

# The text of message box $1 as the box copies it on Ctrl+C (a Qt box
# copies its title, text and buttons between lines of dashes).
box_text() {
    local before
    before=$(timeout 5 xclip -selection clipboard -o 2>/dev/null || true)
    xdotool windowactivate --sync "$1" key ctrl+c 2>/dev/null || xdotool key ctrl+c
    # shellcheck disable=SC2317 # called through wait_for
    copied() { local now; now=$(timeout 5 xclip -selection clipboard -o 2>/dev/null) && [ -n "$now" ] && [ "$now" != "$before" ]; }
    # A box whose text is on the clipboard already (the same box twice)
    # changes nothing: after 3 s, what is there is its text.
    wait_for 3 copied || true
    timeout 5 xclip -selection clipboard -o
}

# Closes message box $1 with its OK button (Return) and waits until it is gone.
close_box() {
    xdotool windowactivate --sync "$1" key Return 2>/dev/null || xdotool key Return
    wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Project1\$"' || fail "the message box did not close"
}

# Replaces the text of field $2 as a user does: click into it, select the
# line (End, Shift+Home: the same in a Qt and in a Win32 field), type the new
# text, TYPE_DELAY_MS (20 if not set) between keys.
type_into() { # WINDOW FIELD TEXT
    click_for_focus "$1" "$2"
    # One xdotool for the selection and the text: it is started once per
    # field, and on a busy machine each start costs a tenth of a second.
    if [ -n "$3" ]; then
        xdotool key --clearmodifiers End shift+Home type --delay "${TYPE_DELAY_MS:-20}" -- "$3"
    else
        xdotool key --clearmodifiers End shift+Home BackSpace
    fi
}

# Clicks control $2 of window $1 (a field) and waits until keys typed now
# go to that window. The keys go to the window that has the X focus (or,
# with the focus following the pointer, to the one under it), and the window
# manager gives it on the click: the program then takes them in order after
# the click, in the field the click went to. KWin 5.27 at times gives no
# focus for the click on an X window that comes just after a native Wayland
# window took it (1 run in 6 of its layout test: none in the 3 s after the
# click, by xdotool getwindowfocus), and the keys typed then are lost (the
# field kept its last text; Mutter's layout test lost a field's keys alike):
# as a user would, the field is clicked again. After three clicks the keys
# are typed all the same, and what they missed shows in what the test sees.
click_for_focus() { # WINDOW FIELD
    local click
    for click in 1 2 3; do
        click_control "$1" "$2"
        ! wait_for 1 window_focused "$1" || return 0
    done
}

# Succeeds while keys typed now go to window $1: it has the X input focus,
# or the focus follows the pointer (PointerRoot, which XWayland under sway
# keeps while a native Wayland window holds the seat's keyboard) and the
# pointer is over it.
window_focused() { # WINDOW
    local focus
    # xdotool takes PointerRoot for an error, and tells so: "... returned
    # the focused window of 1 ...".
    focus=$(xdotool getwindowfocus 2>&1) || true
    [ "$focus" != "$1" ] || return 0
    [[ "$focus" == *"focused window of 1."* ]] &&
        [ "$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p')" = "$1" ]
}

# Types each "X Y ARRIVAL_X ARRIVAL_Y" line of $2 into the X and Y fields of
# window $1 and presses Stat with the position test ticked; the pointer must
# then stand at the arrival, which is from the primary's corner, at root
# pixel ($3, $4). Sets TYPED_TOTAL, TYPED_MISSED and TYPED_MISSES (one
# "(X, Y): root GOT, want WANT;" each).
type_points() { # WINDOW POINTS PRIMARY_ROOT_X PRIMARY_ROOT_Y
    local tx ty ex ey want got edit1 edit2 stat sync
    TYPED_TOTAL=0 TYPED_MISSED=0 TYPED_MISSES=""
    click_control "$1" CheckBox1
    got="$CENTRE_X $CENTRE_Y"
    wait_for 2 window_focused "$1" || true
    edit1=$(control_centre "$1" Edit1) edit2=$(control_centre "$1" Edit2) stat=$(control_centre "$1" Button1)
    while read -r tx ty ex ey; do
        [ -n "$tx" ] || continue
        # One xdotool a point, as type_into and click_control would do it
        # field by field (the window keeps the focus, and the program takes
        # the clicks and keys in order): a tenth of a second for each start
        # on a busy machine, 40 points a test. --sync waits for a motion, and
        # a move to where the pointer stands makes none.
        sync=--sync
        [ "$got" != "$edit1" ] || sync=
        point_commands "$tx" "$ty" "$edit2" "$stat"
        # shellcheck disable=SC2086 # "X Y" are two arguments
        xdotool mousemove $sync $edit1 click 1 "${POINT_COMMANDS[@]}"
        want="$(($3 + ex)) $(($4 + ey))"
        # shellcheck disable=SC2086 # "X Y" are two arguments
        wait_for 3 pointer_at $want || true
        got=$(pointer_position)
        TYPED_TOTAL=$((TYPED_TOTAL + 1))
        if [ "$got" != "$want" ]; then
            TYPED_MISSED=$((TYPED_MISSED + 1))
            TYPED_MISSES+=" ($tx, $ty): root $got, want $want;"
        fi
    done <<<"$2"
    click_control "$1" CheckBox1
}

# Types whole numbers X and Y into the X and Y fields of window $1 and
# presses Stat: the click into X and the wait for the focus it gives, as in
# type_into, then in one xdotool start (on a busy machine a start costs a
# tenth of a second) the keys, a click into Y, its keys and a click on Stat,
# as type_into and click_control do them one by one.
press_stat_at() { # WINDOW X Y
    local edit2 stat
    click_for_focus "$1" Edit1
    client_control_centre Edit2
    edit2="$CENTRE_X $CENTRE_Y"
    client_control_centre Button1
    stat="$CENTRE_X $CENTRE_Y"
    point_commands "$2" "$3" "$edit2" "$stat"
    xdotool "${POINT_COMMANDS[@]}"
}

# Sets POINT_COMMANDS to the xdotool commands that, with the X field
# focused, type whole number X into it, click into the Y field at EDIT2 and
# type Y, and click Stat at STAT ("X Y" root positions).
point_commands() { # X Y EDIT2 STAT
    local x_keys
    [[ "$1 $2" =~ ^-?[0-9]+\ -?[0-9]+$ ]] || fail "not a point to type: ($1, $2)"
    keysyms "$1"
    x_keys=("${KEYSYMS[@]}")
    keysyms "$2"
    # shellcheck disable=SC2206 # "X Y" are two arguments
    POINT_COMMANDS=(key --clearmodifiers --delay "${TYPE_DELAY_MS:-20}" End shift+Home "${x_keys[@]}"
        mousemove --sync $3 click 1
        key --clearmodifiers --delay "${TYPE_DELAY_MS:-20}" End shift+Home "${KEYSYMS[@]}"
        mousemove --sync $4 click 1)
}

# Sets KEYSYMS to the X key names that type the whole number $1.
keysyms() { # NUMBER
    local i
    KEYSYMS=()
    for ((i = 0; i < ${#1}; i++)); do
        if [ "${1:i:1}" = - ]; then KEYSYMS+=(minus); else KEYSYMS+=("${1:i:1}"); fi
    done
}

# Types the click period and the run length, in ms, into window $1's fields.
set_run() { # WINDOW PERIOD LENGTH
    type_into "$1" Edit5 "$2"
    type_into "$1" Edit6 "$3"
}

# Types a click run into window $1's fields: the point X Y, then the period
# and the run length in ms.
type_run() { # WINDOW X Y PERIOD LENGTH
    type_into "$1" Edit1 "$2"
    type_into "$1" Edit2 "$3"
    set_run "$1" "$4" "$5"
}

# Sets FRAME_LEFT FRAME_RIGHT FRAME_TOP FRAME_BOTTOM from the window
# manager's _NET_FRAME_EXTENTS.
read_frame_extents() {
    local values
    values=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$values" ] || return 1
    IFS=, read -r FRAME_LEFT FRAME_RIGHT FRAME_TOP FRAME_BOTTOM <<<"$values"
}

# Sets OUTER_X OUTER_Y OUTER_W OUTER_H: window $1's outer frame in root
# pixels, its client area widened by the frame extents (and sets what
# read_client_geometry and read_frame_extents set). Fails when the window
# manager reports no extents.
read_outer_frame() {
    read_client_geometry "$1"
    read_frame_extents "$1" || return 1
    OUTER_X=$((CLIENT_X - FRAME_LEFT))
    OUTER_Y=$((CLIENT_Y - FRAME_TOP))
    OUTER_W=$((CLIENT_W + FRAME_LEFT + FRAME_RIGHT))
    OUTER_H=$((CLIENT_H + FRAME_TOP + FRAME_BOTTOM))
}

# On a 1920x1080 server of its own with openbox: a plain window logging the
# clicks it gets to $2, 400 pixels square around the program's first point
# (design_point) and clear of the program's window, then the program
# itself; sets PROGRAM_WINDOW. Further arguments are the target's own
# options.
start_program_over_target() { # BUILD LOG [TARGET OPTIONS...]
    local build=$1 log=$2 x y
    shift 2
    read -r x y <<<"$(design_point)"
    start_xvfb 1920x1080
    start_openbox
    spawn TARGET "$build/x11_click_target" --geometry "400x400+$((x - 200))+$((y - 200))" --undecorated "$@" \
        --output "$log" --title click-target
    wait_window click-target >/dev/null || fail "the click target did not appear"
    spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
    PROGRAM_WINDOW=$(clicker_window) || fail "the program's window did not appear"
    wait_framed "$PROGRAM_WINDOW" || fail "the program's window did not settle in its frame"
}
