# Shared by the system tests (bash): a virtual display of their own, a window
# manager, Wine, and a clean end that stops exactly what was started.
#   source tests/system/lib.sh
#   start_xvfb 1920x1080     # sets DISPLAY
#   start_openbox
#   start_wine               # sets WINEPREFIX (a fresh temporary one)
#   use_runtime_dir          # a private XDG_RUNTIME_DIR
#   start_session_bus NAME   # a private D-Bus session bus; sets DBUS_SESSION_BUS_ADDRESS
#   start_pipewire           # PipeWire for that bus and runtime dir
#   start_mutter 1920x1080 [--xwayland]  # headless GNOME compositor; sets
#                            # WAYLAND_DISPLAY (and DISPLAY, XAUTHORITY)
#   spawn NAME cmd args...   # background process, stopped at exit; pid in SPAWNED_NAME
# Everything is stopped by pid on EXIT.

set -euo pipefail

SYSTEM_TEST_PIDS=()
SYSTEM_TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/clicker-system.XXXXXX")
WINE_STARTED=0

system_test_cleanup() {
    local status=$?
    if [ "$WINE_STARTED" = 1 ]; then
        WINEPREFIX="$WINEPREFIX" timeout 20 /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
        stop_wine_processes
    fi
    # Last started first, each gone before the next: clients end before the
    # window manager, and both before the display they talk to.
    local i
    for ((i = ${#SYSTEM_TEST_PIDS[@]} - 1; i >= 0; i--)); do
        local pid=${SYSTEM_TEST_PIDS[i]} tries=0
        kill "$pid" 2>/dev/null || continue
        while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$SYSTEM_TEST_TMP"
    exit $status
}
trap system_test_cleanup EXIT
trap 'exit 130' INT TERM

# Wine's processes are daemons, not our children: they are known by the
# prefix in their environment, which is ours alone.
wine_processes() {
    grep -lsz "^WINEPREFIX=$WINEPREFIX\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

stop_wine_processes() {
    local tries=0 pids
    while pids=$(wine_processes) && [ -n "$pids" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts a background process that is stopped at exit.
spawn() {
    local name=$1
    shift
    "$@" &
    SYSTEM_TEST_PIDS+=($!)
    printf -v "SPAWNED_$name" '%s' "$!"
}

# A display number nobody uses, from :100 upwards.
free_display() {
    local n=100
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    echo "$n"
}

# Waits until `cmd...` succeeds, at most `seconds`.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Prints value $1 limited to the range $2..$3.
clamp() { # value low high
    if [ "$1" -lt "$2" ]; then echo "$2"; elif [ "$1" -gt "$3" ]; then echo "$3"; else echo "$1"; fi
}

# Lines in a file, 0 when it does not exist yet.
line_count() {
    if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi
}

# Waits until a click-target log has had no new line for QUIET_MS, at most
# LIMIT_S seconds.
wait_quiet() { # FILE QUIET_MS LIMIT_S
    local before after deadline=$((SECONDS + $3))
    before=$(line_count "$1")
    while [ $SECONDS -lt $deadline ]; do
        sleep "$(awk -v ms="$2" 'BEGIN { printf "%.3f", ms / 1000 }')"
        after=$(line_count "$1")
        [ "$after" != "$before" ] || return 0
        before=$after
    done
    return 1
}

start_xvfb() {
    local size=${1:-1920x1080} n attempt
    for attempt in 1 2 3; do
        n=$(free_display)
        spawn XVFB Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset
        export DISPLAY=":$n"
        if wait_for 10 xdpyinfo; then
            return 0
        fi
    done
    fail "Xvfb did not start"
}

start_openbox() {
    spawn OPENBOX openbox --sm-disable
    # openbox owns the WM selection once it runs.
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
}

start_wine() {
    export WINEPREFIX="$SYSTEM_TEST_TMP/wineprefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    WINE_STARTED=1
    timeout 120 /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || fail "wineboot did not finish"
}

# A private runtime folder, as a desktop session has; Qt, PipeWire and the
# compositors keep their sockets there.
use_runtime_dir() {
    export XDG_RUNTIME_DIR=$SYSTEM_TEST_TMP/runtime
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# Succeeds while NAME has an owner on the session bus. Asking starts nothing.
bus_has_name() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# A session bus of its own (NAME tells several apart). It starts no services
# on demand: everything on it is started, and stopped, by the test.
start_session_bus() {
    local name=$1 socket=$SYSTEM_TEST_TMP/bus-$1 config=$SYSTEM_TEST_TMP/bus-$1.conf
    cat >"$config" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$socket</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    spawn "BUS_$name" dbus-daemon --nofork --config-file="$config"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$socket
    wait_for 10 bus_has_name org.freedesktop.DBus || fail "the session bus $name did not start"
}

start_pipewire() {
    spawn PIPEWIRE pipewire
    wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start"
}

# Headless Mutter with one virtual monitor, on the session bus and PipeWire
# started before; what it says goes to mutter.log in the test's folder.
# With --xwayland it runs XWayland too, and a placeholder command of ours
# inside the session hands over XWayland's DISPLAY and XAUTHORITY (Mutter
# ends when that command ends, so it is stopped first).
start_mutter() {
    local size=$1 xwayland=${2:-} env_file=$SYSTEM_TEST_TMP/mutter.env placeholder
    export WAYLAND_DISPLAY=clicker-mutter-$$
    if [ "$xwayland" = --xwayland ]; then
        spawn MUTTER mutter --headless --wayland --wayland-display="$WAYLAND_DISPLAY" --virtual-monitor "$size" \
            -- sh -c 'env >"$0.part" && mv "$0.part" "$0" && exec sleep 100000' "$env_file" 2>"$SYSTEM_TEST_TMP/mutter.log"
        wait_for 20 test -s "$env_file" || fail "Mutter did not start its session"
        DISPLAY=$(sed -n 's/^DISPLAY=//p' "$env_file")
        XAUTHORITY=$(sed -n 's/^XAUTHORITY=//p' "$env_file")
        export DISPLAY XAUTHORITY
        # The placeholder is Mutter's child: stopped before Mutter, by pid.
        placeholder=$(pgrep -P "$SPAWNED_MUTTER" -x sleep) || fail "Mutter's session command is missing"
        SYSTEM_TEST_PIDS+=("$placeholder")
        wait_for 20 xdpyinfo || fail "XWayland did not answer on $DISPLAY"
    else
        spawn MUTTER mutter --headless --wayland --no-x11 --wayland-display="$WAYLAND_DISPLAY" --virtual-monitor "$size" \
            2>"$SYSTEM_TEST_TMP/mutter.log"
    fi
    wait_for 20 bus_has_name org.gnome.Mutter.RemoteDesktop || fail "Mutter's remote-desktop service did not appear"
    wait_for 10 bus_has_name org.gnome.Mutter.ScreenCast || fail "Mutter's screen-cast service did not appear"
}

# Saves a screenshot of the whole display where a person can look at it.
screenshot() {
    local file=$1
    mkdir -p "$(dirname "$file")"
    import -window root "$file" 2>/dev/null || echo "note: screenshot $file failed" >&2
}
