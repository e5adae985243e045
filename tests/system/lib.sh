# Shared by the system tests (bash): a virtual display of their own, a window
# manager, Wine, and a clean end that stops exactly what was started.
#   source tests/system/lib.sh
#   start_xvfb 1920x1080     # sets DISPLAY
#   start_openbox
#   start_wine               # sets WINEPREFIX (a fresh temporary one)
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

# Saves a screenshot of the whole display where a person can look at it.
screenshot() {
    local file=$1
    mkdir -p "$(dirname "$file")"
    import -window root "$file" 2>/dev/null || echo "note: screenshot $file failed" >&2
}
