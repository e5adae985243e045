# Shared by the Wayland system tests: a compositor of the given kind, the
# native window that logs what its pointer does, and reading that log.
# Source after tests/system/lib.sh.

# start_compositor sway|kwin SIZE[@SCALE] [PROGRAM...]: the compositor with
# XWayland, its one output of SIZE pixels at that scale (1 unless given).
# KWin offers its fake input only to the programs named in a desktop entry:
# the test writes one for each program it runs, where KWin will look.
start_compositor() {
    local kind=$1 size=${2%@*} scale=1 program
    [[ "$2" != *@* ]] || scale=${2#*@}
    shift 2
    case "$kind" in
    sway) start_sway "$size" "$scale" ;;
    kwin)
        mkdir -p "$SYSTEM_TEST_TMP/share/applications"
        for program in "$@"; do
            printf '%s\n' '[Desktop Entry]' Type=Application "Name=$(basename "$program")" "Exec=$program" \
                X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input \
                >"$SYSTEM_TEST_TMP/share/applications/$(basename "$program").desktop"
        done
        export XDG_DATA_DIRS=$SYSTEM_TEST_TMP/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
        start_kwin "$size" "$scale"
        ;;
    *) fail "no such compositor: $kind" ;;
    esac
}

# start_native_window PROGRAM LOG OPTION...: the native window (the tests'
# wayland_click_target), waited for until it is shown; its size goes into
# NATIVE_SIZE ("W H").
start_native_window() {
    local program=$1 log=$2
    shift 2
    spawn NATIVE "$program" --output "$log" "$@"
    wait_for 10 grep -q '^ready' "$log" || fail "the native window did not appear"
    # The compositor may first show it at a size of its own choosing.
    sleep 0.3
    NATIVE_SIZE=$(awk '$1 == "ready" { size = $2 " " $3 } END { print size }' "$log")
}

# The pixels the pointer moved onto after line FROM of log $1, one "X Y" a line.
motions_after() { # LOG FROM
    tail -n +"$(($2 + 1))" "$1" | awk '$1 == "motion" { print $2, $3 }'
}

# Every pixel the pointer came onto or moved to after line FROM of log $1,
# entering the window included: one "X Y" a line.
positions_after() { # LOG FROM
    tail -n +"$(($2 + 1))" "$1" | awk '$1 == "motion" || $1 == "enter" { print $2, $3 }'
}

# The last pixel the native window saw the pointer on: "X Y".
last_position() {
    awk '$1 == "motion" || $1 == "enter" { p = $2 " " $3 } END { print p }' "$1"
}

# Stops what start_compositor started, by pid: the compositor (its XWayland
# ends with it), then KWin's bus.
stop_compositor() {
    local name pid
    for name in SWAY KWIN KWIN_BUS; do
        pid=$(eval echo "\${SPAWNED_$name:-}")
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        unset "SPAWNED_$name"
    done
}
