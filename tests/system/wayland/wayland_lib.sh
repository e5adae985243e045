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
    mutter)
        # GNOME's compositor needs a session bus and PipeWire of its own.
        use_own_runtime_dir
        start_session_bus mutter
        start_pipewire
        start_mutter "${size%@*}" --xwayland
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
# ends with it; Mutter with its session command), then its bus (and PipeWire).
stop_compositor() {
    local name pid
    for name in SWAY KWIN KWIN_BUS MUTTER_SESSION MUTTER PIPEWIRE BUS_mutter; do
        pid=$(eval echo "\${SPAWNED_$name:-}")
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        unset "SPAWNED_$name"
    done
}

# The real desktop portal (xdg-desktop-portal) on the session bus, with the
# tests' backend as this desktop's remote-desktop and screen-cast portal:
# found through a .portal file of ours, chosen by the desktop's name.
# The backend shares a monitor of size $1, logs into $2, and refuses the
# consent step while file $3 says "refuse"; further arguments are the
# backend's own options.
start_portal() { # SIZE BACKEND_LOG ANSWER_FILE [BACKEND_OPTIONS...]
    local size=$1 backend_log=$2 answer=$3 portals=$SYSTEM_TEST_TMP/portals
    shift 3
    local name=org.freedesktop.impl.portal.desktop.clickertest
    mkdir -p "$portals"
    cat >"$portals/clickertest.portal" <<PORTAL
[portal]
DBusName=$name
Interfaces=org.freedesktop.impl.portal.RemoteDesktop;org.freedesktop.impl.portal.ScreenCast;
UseIn=clickertest
PORTAL
    spawn BACKEND "$build/test_portal_backend" --name "$name" --log "$backend_log" --size "$size" --answer "$answer" "$@"
    wait_for 10 bus_has_name "$name" || fail "the test portal backend did not start"
    # The portal reads its backends once, at its start.
    XDG_DESKTOP_PORTAL_DIR=$portals XDG_CURRENT_DESKTOP=clickertest \
        spawn PORTAL /usr/libexec/xdg-desktop-portal 2>"$SYSTEM_TEST_TMP/portal.log"
    wait_for 20 bus_has_name org.freedesktop.portal.Desktop || fail "xdg-desktop-portal did not start"
}
