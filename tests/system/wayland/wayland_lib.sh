# Shared by the Wayland system tests: a compositor of the given kind, the
# native window that logs what its pointer does, and reading that log.
# Source after tests/system/lib.sh.

# The desktop under test. deb12: the host's own compositors, PipeWire and
# portal (Debian 12: sway 1.7, KWin 5.27, Mutter 43, portal 1.16). deb13:
# Debian 13's (sway 1.10, KWin 6.3, Mutter 48, portal 1.20); forky: Debian
# testing's (sway 1.12, labwc 0.20, KWin 6.7, Mutter and GNOME Shell 50,
# portal 1.22); each from the root that scripts/desktop-root makes, each
# program run under bwrap. The tests' own programs run on the host either
# way and reach them by their sockets (in a build made inside the Debian 13
# root, everything runs there).
# Fails, with the reason in DESKTOP_PROBLEM, when that root is not ready.
# ROOT, where given, stands in for the desktop's root (that root with more
# installed over it, say).
use_desktop() { # deb12|deb13|forky [ROOT]
    local root
    DESKTOP=$1
    case "$1" in
    deb12) DESKTOP_RUN=() ;;
    deb13 | forky)
        # A build made inside the root (scripts/in-deb13) runs them as its own.
        if [ "$1" = deb13 ] && [ "$(. /etc/os-release && echo "$VERSION_ID")" = 13 ]; then
            DESKTOP_RUN=()
            return 0
        fi
        root=$("$(dirname "${BASH_SOURCE[0]}")/../../../scripts/desktop-root" --check "$1" 2>&1) || {
            DESKTOP_PROBLEM=$root
            return 1
        }
        root=${2:-$root}
        DESKTOP_ROOT=$root
        # The host's /tmp (sockets, the test's folder) and devices; a home
        # of its own, so that nothing a desktop saves stays in the root.
        DESKTOP_RUN=(bwrap --bind "$root" / --dev-bind /dev /dev --proc /proc --bind /sys /sys --bind /tmp /tmp
            --bind /run /run --bind "$SYSTEM_TEST_TMP" "$SYSTEM_TEST_TMP" --tmpfs "${HOME:-/root}" --die-with-parent --)
        ;;
    *)
        DESKTOP_PROBLEM="no such desktop: $1 (deb12, deb13 or forky)"
        return 1
        ;;
    esac
}

# Lets the desktop's programs see folder $1 at its own path (KWin looks up
# its clients' programs by path).
desktop_sees() { # DIR
    [ ${#DESKTOP_RUN[@]} -gt 0 ] || return 0
    unset 'DESKTOP_RUN[-1]'
    DESKTOP_RUN+=(--ro-bind "$1" "$1" --)
}

# The upstream version of compositor sway|kwin|mutter on the desktop in use.
compositor_version() {
    local package=$1
    [ "$1" != kwin ] || package=kwin-wayland
    "${DESKTOP_RUN[@]}" dpkg-query -W -f='${Version}' "$package" 2>/dev/null | sed -E 's/^[0-9]+://; s/[-+~].*//'
}

# The desktop a test runs against comes from CLICKER_DESKTOP (CTest sets
# it); without the root it needs, the test is skipped.
if [ -n "${CLICKER_DESKTOP:-}" ]; then
    FAIL_CONTEXT=${FAIL_CONTEXT:-$CLICKER_DESKTOP}
    use_desktop "$CLICKER_DESKTOP" || skip "$DESKTOP_PROBLEM"
fi

# start_compositor sway|labwc|kwin|mutter|gnome-shell SIZE[@SCALE] [PROGRAM...]: the compositor with
# XWayland, its one output of SIZE pixels at that scale (1 unless given).
# KWin offers its fake input only to the programs named in a desktop entry:
# the test writes one for each program it runs, where KWin will look.
start_compositor() {
    local kind=$1 size=${2%@*} scale=1 program
    [[ "$2" != *@* ]] || scale=${2#*@}
    shift 2
    case "$kind" in
    sway) start_sway "$size" "$scale" ;;
    labwc) start_labwc "$size" "$scale" ;;
    kwin)
        mkdir -p "$SYSTEM_TEST_TMP/share/applications"
        for program in "$@"; do
            desktop_sees "$(dirname "$(readlink -f "$program")")"
            printf '%s\n' '[Desktop Entry]' Type=Application "Name=$(basename "$program")" "Exec=$program" \
                X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input \
                >"$SYSTEM_TEST_TMP/share/applications/$(basename "$program").desktop"
        done
        export XDG_DATA_DIRS=$SYSTEM_TEST_TMP/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
        start_kwin "$size" "$scale"
        ;;
    mutter | gnome-shell)
        # GNOME's compositor needs a session bus and PipeWire of its own.
        GNOME_COMPOSITOR=$kind
        use_own_runtime_dir
        start_session_bus mutter
        start_pipewire
        start_mutter "${size%@*}" --xwayland
        ;;
    *) fail "no such compositor: $kind" ;;
    esac
}

# A run's way in is lost: a message box titled Project1 must appear within
# 10 s and tell REASON (a grep pattern), else the test fails saying that WHAT;
# the box is closed and the program (SPAWNED_PROGRAM) must still run. Fails
# (status 1) when no box appears, for the caller to say what was awaited.
expect_loss_box() { # WHAT REASON
    local box text
    box=$(wait_window Project1 10) || return 1
    text=$(box_text "$box")
    echo "the box says: $(grep -v -e '^-*$' -e '^OK$' <<<"$text" | tr '\n' ' ')"
    grep -q "$2" <<<"$text" || fail "the box does not tell that $1: $text"
    close_box "$box"
    kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended when $1"
}

# The program named X window WINDOW (a number, as xdotool gives it) as the
# parent of the consent dialog: NAMED is the parent_window the back end got.
expect_dialog_parent() { # WHAT WINDOW NAMED
    local want
    want=$(printf 'x11:%x' "$2")
    [ "$3" = "$want" ] || fail "$1: the consent step named '$3' as the dialog's parent, want the program's window $want"
    echo "$1: the consent step named the program's window $3"
}

# The parent_window of the last consent step that the tests' portal backend
# logged into LOG.
backend_dialog_parent() { # LOG
    sed -n 's/^Start parent_window=//p' "$1" | tail -1
}

# start_native_window PROGRAM LOG OPTION...: the native window (the tests'
# wayland_click_target), waited for until it is shown (full screen or
# maximized where asked); its size goes into NATIVE_SIZE ("W H").
start_native_window() {
    local program=$1 log=$2
    shift 2
    # A log used again (a window on an output that came back) must not
    # show the last window's ready line: the new window empties it when it
    # opens it, maybe after that line was seen.
    : >"$log"
    spawn NATIVE "$program" --output "$log" "$@"
    wait_for 10 grep -q '^ready' "$log" || fail "the native window did not appear"
    NATIVE_SIZE=$(awk '$1 == "ready" { size = $2 " " $3 } END { print size }' "$log")
}

# A native window (start_native_window) filling the output that holds
# point X Y of the primary's: MOVE X Y (a command) moves the pointer there,
# as a probe of the mouse module does, and KWin and Mutter open a window on
# the output the pointer is on. While the window is shown, the compositor's
# opening effect draws it scaled about its centre, and the pointer's place
# on it is told by that drawing (Mutter 43: an enter at (575.8, 492.7) for a
# pointer at (600, 500), the motions after it drifting towards the truth),
# so the pointer is moved on, a pixel at a time, until the window sees it at
# that pixel of its own (WX WY at X Y): from then on it knows where it is.
start_native_window_at() { # MOVE X Y WX WY LOG OPTION...
    local move=$1 x=$2 y=$3 wx=$4 wy=$5 log=$6 step=1 deadline
    shift 6
    "$move" "$x" "$y" || fail "the pointer was not moved to ($x, $y)"
    start_native_window "$build/wayland_click_target" "$log" "$@"
    deadline=$((SECONDS + 10))
    until "$move" $((x + step)) $((y + step)) && wait_for 1 seen_at "$log" $((wx + step)) $((wy + step)); do
        [ $SECONDS -lt $deadline ] ||
            fail "the native window opened at ($x, $y) saw the pointer at ($(last_position "$log")) for 10 s, want ($((wx + step)) $((wy + step)))"
        step=$((3 - step))
    done
}

# A pointer kept on the seat from now on by PROBE (wayland_input_probe
# hold), as a desk's own mouse would be; the headless compositors have none.
# Without it the seat's pointer comes and goes with each probe run, and a
# click of a run can reach a busy window before it has bound the pointer
# that run brought: it is lost. Start it once the outputs are in place.
hold_seat_pointer() { # PROBE
    spawn SEAT_POINTER "$1" hold >"$SYSTEM_TEST_TMP/seat-pointer.log"
    wait_for 10 grep -qx held "$SYSTEM_TEST_TMP/seat-pointer.log" || fail "the probe did not keep a pointer on the seat"
}

# On compositor KIND (start_compositor) with one 1920x1080 output: the
# native window full screen, logging to LOG, and the program's window over
# it once it has settled; sets PROGRAM_WINDOW.
start_program_over_native() { # KIND LOG
    start_compositor "$1" 1920x1080 "$build/Project1"
    start_native_window "$build/wayland_click_target" "$2" --fullscreen
    spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
    PROGRAM_WINDOW=$(clicker_window) || fail "the program's window did not appear"
    wait_settled "$PROGRAM_WINDOW" || fail "the program's window did not settle"
}

# The pixels of the native window's log lines ("KIND X Y ..."): "X Y" a line.
# After `lines_after LOG FROM motion` the pixels the pointer moved onto;
# with `enter` too, every pixel it came onto.
pixels() {
    awk '{ print $2, $3 }'
}

# The click run typed into the program's window $1 (type_click_run, at X Y),
# started, and checked in the native window's log (expect_click_run) at its
# pixel WX WY (X Y when not given). A CHANGE (a command and its arguments)
# runs once the run has clicked: the run must go on through it, every tick's
# press and release at that pixel, and click on after it is done. The ticks
# click where the pointer stands, so the change must leave the output under
# it where it is (Mutter keeps the pointer's place on the whole desk, and an
# output that moves takes the clicks elsewhere on it).
click_run_at() { # WINDOW LOG X Y [WX WY CHANGE...]
    local window=$1 log=$2 x=$3 y=$4 wx=${5:-$3} wy=${6:-$4} from changed
    shift $(($# < 6 ? $# : 6))
    from=$(wc -l <"$log")
    type_click_run "$window" "$x" "$y"
    click_control "$window" CheckBox1
    click_control "$window" Button1
    if [ $# -gt 0 ]; then
        wait_for 10 lines_reach "$log" "$from" 1 press || fail "the run did not click within 10 s of the press of Stat"
        "$@"
        changed=$(wc -l <"$log")
    fi
    expect_click_run "$log" "$from" "$wx" "$wy"
    [ $# -eq 0 ] || lines_reach "$log" "$changed" 1 press ||
        fail "the run at ($x, $y) had ended when '$*' was done: it clicked through no change"
}

# Types X Y into the program's window $window and presses Stat (a position
# test): the native window with log $3 must see the pointer last at "WX WY".
# A miss is told with the program's message box, if one came, and with what
# the test's landing_context prints.
expect_landing() { # X Y LOG WX WY WHEN
    local from seen box
    from=$(line_count "$3")
    press_stat_at "$window" "$1" "$2"
    wait_for 5 seen_at "$3" "$4" "$5" || true
    seen=$(lines_after "$3" "$from" motion enter | pixels | tail -1)
    if [ "$seen" != "$4 $5" ]; then
        box=$(wait_window Project1 1) && box=" The message box came: $(box_text "$box")" || box=""
        fail "$6: ($1, $2) was seen at ($seen), want ($4 $5); $(landing_context).$box"
    fi
    echo "$6: ($1, $2) landed at ($4 $5) of its output"
}

# The last pixel the native window saw the pointer on: "X Y".
last_position() {
    awk '$1 == "motion" || $1 == "enter" { p = $2 " " $3 } END { print p }' "$1"
}

# Succeeds once the last pixel the native window saw the pointer on is X Y.
seen_at() { # LOG X Y
    [ "$(last_position "$1")" = "$2 $3" ]
}

# Runs a sway command (swaymsg's arguments); fails with sway's answer when
# sway refuses it (swaymsg ends with 2 and says why only in its output).
sway_command() { # ARGUMENT...
    local answer
    answer=$(swaymsg "$@" 2>&1) || fail "sway refused '$*': $answer"
}

# Runs sway command COMMAND on the window of process PID once sway shows it:
# a native window hears its first size before sway has mapped it (Qt's
# before it has even made its surface).
sway_window_command() { # PID COMMAND
    wait_for 10 swaymsg "[pid=$1] nop" || fail "sway shows no window of process $1 for '$2'"
    sway_command "[pid=$1] $2"
}

# Where sway shows X window $1 floating: its frame's outer rectangle, "LEFT
# TOP WIDTH HEIGHT" (sway draws the title bar above the node's rectangle).
# Fails while the window is not floating.
sway_floating_frame() { # WINDOW
    swaymsg -t get_tree | jq -r --argjson id "$1" '.. | objects | select(.window == $id and .type == "floating_con")
        | "\(.rect.x) \(.rect.y - .deco_rect.height) \(.rect.width) \(.rect.height + .deco_rect.height)"' | grep .
}

# Runs the script body JS in KWin, where say(TEXT) prints a line; prints
# those lines, as KWin writes them into its log. Each script has a name and
# mark of its own (a name that KWin knows already loads nothing), also when
# asked from a subshell.
kwin_print() { # JS
    local name script bus id mark
    name=script-$(date +%s%N)
    script=$SYSTEM_TEST_TMP/$name.js
    mark="$name: "
    printf '%s\n' "function say(text) { print(\"$mark\" + text); }" "$1" >"$script"
    bus=unix:path=$SYSTEM_TEST_TMP/kwin/bus
    id=$(dbus-send --bus="$bus" --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$script" string:"$name" | awk '$1 == "int32" { print $2 }') && [ -n "$id" ] || return 1
    # KWin 6 names a script's object /Scripting/ScriptN, 5.27 /N.
    dbus-send --bus="$bus" --print-reply --dest=org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run >/dev/null 2>&1 ||
        dbus-send --bus="$bus" --print-reply --dest=org.kde.KWin "/$id" org.kde.kwin.Script.run >/dev/null || return 1
    wait_for 5 grep -q -a -F "$mark" "$SYSTEM_TEST_TMP/kwin.log" || return 1
    grep -a -F "$mark" "$SYSTEM_TEST_TMP/kwin.log" | sed "s/.*$mark//"
}

# KWin's windows in its stacking order, bottom first (KWin 6 keeps the order
# in workspace.stackingOrder; 5.27 gives each window its place in it).
kwin_windows_js='var list = workspace.stackingOrder !== undefined ? workspace.stackingOrder
    : workspace.clientList().sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });'

# KWin's stacking order, bottom first, one window's caption a line.
kwin_stacking() {
    kwin_print "$kwin_windows_js for (var i = 0; i < list.length; i++) say(list[i].caption);"
}

# KWin's own account of the frame of the window captioned CAPTION, "LEFT TOP
# WIDTH HEIGHT" (KWin 6.7 sets no frame extents on an X window it draws no
# frame around).
kwin_frame() { # CAPTION
    kwin_print "$kwin_windows_js for (var i = 0; i < list.length; i++) if (list[i].caption == $(jq -Rn --arg c "$1" '$c')) {
        var g = list[i].frameGeometry; say(g.x + ' ' + g.y + ' ' + g.width + ' ' + g.height); }" | grep .
}

# sway's criterion for the program's window: its caption, as a whole.
sway_program_criterion() {
    local caption
    caption=$(design caption) || return 1
    echo "title=\"^$(regex_literal "$caption")\$\""
}

# Stops what start_compositor started, by pid: the compositor (its XWayland
# ends with it; Mutter with its session command), then its bus (and PipeWire).
stop_compositor() {
    local name pid
    for name in SWAY LABWC KWIN_SESSION KWIN KWIN_BUS MUTTER_SESSION MUTTER BUS_system PIPEWIRE BUS_mutter; do
        pid=$(eval echo "\${SPAWNED_$name:-}")
        [ -n "$pid" ] || continue
        stop_spawned "$pid"
        unset "SPAWNED_$name"
    done
    # They named what is gone; the next compositor must not inherit them.
    unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SWAYSOCK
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
    # The portal reads its backends once, at its start. Since 1.18 it picks
    # them by a portals.conf, before 1.18 by the UseIn line above.
    mkdir -p "$SYSTEM_TEST_TMP/portal-config/xdg-desktop-portal"
    printf '%s\n' '[preferred]' 'default=clickertest' >"$SYSTEM_TEST_TMP/portal-config/xdg-desktop-portal/portals.conf"
    XDG_DESKTOP_PORTAL_DIR=$portals XDG_CURRENT_DESKTOP=clickertest XDG_CONFIG_HOME=$SYSTEM_TEST_TMP/portal-config \
        spawn PORTAL "${DESKTOP_RUN[@]}" /usr/libexec/xdg-desktop-portal 2>"$SYSTEM_TEST_TMP/portal.log"
    follow_into_desktop PORTAL "$SYSTEM_TEST_TMP/portal.log"
    wait_for 20 bus_has_name org.freedesktop.portal.Desktop || fail "xdg-desktop-portal did not start"
}

# The real desktop portal with GNOME's own back end, whose consent dialog
# shows on the Mutter started before; the permission store beside it, since
# a bus of the tests' own starts nothing on demand. GNOME's back end serves
# only a Wayland session, and the portal picks it by its portals.conf.
start_gnome_portal() {
    local config=$SYSTEM_TEST_TMP/gnome-portal-config
    mkdir -p "$config/xdg-desktop-portal"
    printf '%s\n' '[preferred]' 'default=gnome' >"$config/xdg-desktop-portal/portals.conf"
    spawn PERMISSION_STORE "${DESKTOP_RUN[@]}" /usr/libexec/xdg-permission-store 2>"$SYSTEM_TEST_TMP/permission-store.log"
    follow_into_desktop PERMISSION_STORE "$SYSTEM_TEST_TMP/permission-store.log"
    wait_for 10 bus_has_name org.freedesktop.impl.portal.PermissionStore || fail "the permission store did not start"
    # Its Wayland traffic goes into its log (WAYLAND_DEBUG): the dialog is a
    # native window that X tools cannot see, and the trace is what tells
    # when it is up for keys and which keys reached it (dialog_state).
    XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME GDK_BACKEND=wayland WAYLAND_DEBUG=1 \
        spawn GNOME_PORTAL "${DESKTOP_RUN[@]}" /usr/libexec/xdg-desktop-portal-gnome 2>"$SYSTEM_TEST_TMP/gnome-portal.log"
    follow_into_desktop GNOME_PORTAL "$SYSTEM_TEST_TMP/gnome-portal.log"
    wait_for 20 bus_has_name org.freedesktop.impl.portal.desktop.gnome ||
        fail "GNOME's portal back end did not start: $(tail -3 "$SYSTEM_TEST_TMP/gnome-portal.log")"
    XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME XDG_CONFIG_HOME=$config \
        spawn PORTAL "${DESKTOP_RUN[@]}" /usr/libexec/xdg-desktop-portal 2>"$SYSTEM_TEST_TMP/portal.log"
    follow_into_desktop PORTAL "$SYSTEM_TEST_TMP/portal.log"
    wait_for 20 bus_has_name org.freedesktop.portal.Desktop || fail "xdg-desktop-portal did not start"
}

# GNOME's desktop for a program that reaches it through the portal alone:
# a session bus of its own, PipeWire, headless Mutter with XWayland, and the
# real portal with GNOME's back end (start_gnome_portal). The portal hands
# the consent step (Start) to its back end, which shows the dialog then:
# each one is logged into PORTAL_ASKED.
start_gnome_desktop() {
    PORTAL_ASKED=$SYSTEM_TEST_TMP/asked.log
    start_session_bus desktop
    start_pipewire
    start_mutter 1920x1080 --xwayland
    start_gnome_portal
    spawn MONITOR dbus-monitor "type='method_call',interface='org.freedesktop.impl.portal.RemoteDesktop',member='Start'" >"$PORTAL_ASKED"
    wait_for 10 grep -q 'member=NameAcquired' "$PORTAL_ASKED" || fail "dbus-monitor did not start"
}

# A filtering proxy of the desktop's bus at SOCKET, spawned as NAME: a
# program on it sees the portal alone, so that it cannot take Mutter's own
# service instead. RULEs are xdg-dbus-proxy's policy options; without them
# the whole portal may be called.
start_portal_proxy() { # NAME SOCKET [RULE...]
    local name=$1 socket=$2
    shift 2
    [ $# -gt 0 ] || set -- --talk=org.freedesktop.portal.Desktop
    spawn "$name" "${DESKTOP_RUN[@]}" xdg-dbus-proxy "$DBUS_SESSION_BUS_ADDRESS" "$socket" --filter "$@"
    follow_into_desktop "$name"
    wait_for 10 test -S "$socket" || fail "the program's bus proxy ($name) did not start"
}

# Starts $build's program as NAME on the proxy at SOCKET; what it says goes
# into $SYSTEM_TEST_TMP/NAME.err. With PORTAL_PROGRAM (a command, as an
# array) set, that program instead, in the desktop's sandbox: one installed
# there.
start_portal_program() { # NAME SOCKET
    # The dialog this start may bring is traced after this line.
    DIALOG_FROM=$(line_count "$SYSTEM_TEST_TMP/gnome-portal.log")
    if [ -z "${PORTAL_PROGRAM+set}" ]; then
        DBUS_SESSION_BUS_ADDRESS=unix:path=$2 spawn "$1" "${TICK_PROBE[@]}" "$build/Project1" 2>"$SYSTEM_TEST_TMP/$1.err"
    else
        DBUS_SESSION_BUS_ADDRESS=unix:path=$2 spawn "$1" "${DESKTOP_RUN[@]}" "${PORTAL_PROGRAM[@]}" 2>"$SYSTEM_TEST_TMP/$1.err"
        follow_into_desktop "$1" "$SYSTEM_TEST_TMP/$1.err"
    fi
}

# The parent_window of the last consent step handed to GNOME's back end (in
# PORTAL_ASKED): Start's fourth argument, its second string.
asked_dialog_parent() {
    awk '/member=Start/ { n = 0; asked = 1; next }
         /^(method call|signal|method return) / { asked = 0 }
         asked && $1 == "string" && ++n == 2 { parent = $2; gsub(/"/, "", parent); asked = 0 }
         END { print parent }' "$PORTAL_ASKED"
}

# Succeeds once GNOME's back end, after line $DIALOG_FROM of its trace, has
# told Mutter that its dialog's parent is X window WINDOW (mutter_x11_interop,
# once the dialog is mapped): Mutter then keeps the dialog above it.
dialog_parent_set() { # WINDOW
    awk -v from="$DIALOG_FROM" -v window="$1" '
        NR > from && /\.set_x11_parent\(/ { n = split($0, w, /[ (),]+/); if (w[n - 1] == window) seen = 1 }
        END { exit !seen }
    ' "$SYSTEM_TEST_TMP/gnome-portal.log"
}

# Succeeds once the back end has been asked for consent more than N times.
consent_asked_after() { # N
    [ "$(grep -c 'member=Start' "$PORTAL_ASKED" || true)" -gt "$1" ]
}

# The consent dialog traced in GNOME's back end's log after line
# $DIALOG_FROM: "none" before it is made; "shown" while it is not yet up
# for keys; "ready" once its toplevel has been configured with a size and a
# state (Mutter's focus: activated), the back end has acked that and drawn
# after it; "closed" once the back end has destroyed it.
dialog_state() {
    awk -v from="$DIALOG_FROM" '
        NR <= from { next }
        / -> xdg_wm_base#[0-9]+\.get_xdg_surface\(/ { n = split($0, w, /[ (),]+/); xdg = w[n - 2]; surface = w[n - 1] }
        xdg != "" && index($0, " -> " xdg ".get_toplevel(") { n = split($0, w, /[ (),]+/); toplevel = w[n - 1]; state = "shown" }
        toplevel != "" && index($0, toplevel ".configure(") && /\([1-9][0-9]*, [1-9][0-9]*, array\[[1-9]/ { state = "configured" }
        state == "configured" && index($0, " -> " xdg ".ack_configure(") { state = "acked" }
        state == "acked" && index($0, " -> " surface ".commit()") { state = "ready" }
        toplevel != "" && index($0, " -> " toplevel ".destroy()") { state = "closed"; toplevel = "" }
        END { print state == "" ? "none" : state == "configured" || state == "acked" ? "shown" : state }
    ' "$SYSTEM_TEST_TMP/gnome-portal.log"
}

dialog_is() { # STATE
    [ "$(dialog_state)" = "$1" ]
}

# Succeeds once the back end's keyboard has had key CODE (evdev) pressed
# after line $DIALOG_FROM of its trace.
dialog_took_key() { # CODE
    awk -v from="$DIALOG_FROM" -v code="$1" '
        NR > from && /wl_keyboard#[0-9]+\.key\(/ { n = split($0, w, /[ (),]+/); if (w[n - 2] == code && w[n - 1] == 1) seen = 1 }
        END { exit !seen }
    ' "$SYSTEM_TEST_TMP/gnome-portal.log"
}

# Waits until the dialog program NAME brought is up for keys.
wait_dialog_ready() { # NAME
    wait_for 60 dialog_is ready || fail "$1: the consent dialog did not come up for keys (it is $(dialog_state))"
}

# Starts the program as start_portal_program does and waits for the dialog
# it brings: the back end's Start, then the dialog up for keys.
start_portal_program_until_dialog() { # NAME SOCKET
    local calls
    calls=$(grep -c 'member=Start' "$PORTAL_ASKED" || true)
    start_portal_program "$1" "$2"
    wait_for 30 consent_asked_after "$calls" || fail "$1: the portal asked no consent"
    wait_dialog_ready "$1"
}

# The dialog's keys (X keysyms): Shift, Escape, Alt+i (Allow Remote
# Interaction), Alt+s (Share); and the evdev codes of i and s, as the back
# end's keyboard gets them.
PORTAL_KEY_SHIFT=ffe1 PORTAL_KEY_ESCAPE=ff1b PORTAL_KEY_ALLOW=ffe9+69 PORTAL_KEY_SHARE=ffe9+73
PORTAL_CODE_ALLOW=23 PORTAL_CODE_SHARE=31

# Types STEPs (mutter_keys') into the dialog. Each session's keyboard is a
# new device, made by its first key: the back end binds it only after that
# key, which is lost, so a Shift goes first. The pause after it cannot be
# watched for, since the keys of one session go in one mutter_keys run; a
# key lost in it shows in the back end's trace (dialog_took_key) and is
# typed again.
answer_dialog() { # STEP...
    "$build/mutter_keys" key "$PORTAL_KEY_SHIFT" wait 300 "$@" || fail "the keys did not reach Mutter: $*"
}

# Grants the dialog program NAME brought: the switch, typed until the back
# end has taken it (a Share without it grants no pointer), then Share,
# typed until the dialog closes; the program's window goes into $window.
grant_dialog() { # NAME
    local attempt switched pid
    pid=$(eval echo "\$SPAWNED_$1")
    window=
    wait_dialog_ready "$1"
    for switched in 1 2 3; do
        answer_dialog key "$PORTAL_KEY_ALLOW"
        ! wait_for 10 dialog_took_key "$PORTAL_CODE_ALLOW" || break
    done
    dialog_took_key "$PORTAL_CODE_ALLOW" || fail "$1: the dialog ($(dialog_state)) did not take the switch in $switched tries"
    for attempt in 1 2 3; do
        answer_dialog key "$PORTAL_KEY_SHARE"
        ! wait_for 10 dialog_is closed || break
    done
    dialog_is closed || fail "$1: the dialog is $(dialog_state) after $attempt Shares (Share taken: $(dialog_took_key "$PORTAL_CODE_SHARE" && echo yes || echo no))"
    window=$(wait_window "$(design caption)" 30) || {
        kill -0 "$pid" 2>/dev/null || fail "$1: the program ended after the grant: $(cat "$SYSTEM_TEST_TMP/$1.err")"
        fail "$1: no window after the grant: $(cat "$SYSTEM_TEST_TMP/$1.err")"
    }
    echo "$1: granted (the switch typed $switched times, Share $attempt times)"
}

# Succeeds when build $1 has libei built in (where the build found it): it
# then takes the compositor's input server where the portal offers one.
build_has_libei() { # BUILD
    grep -q '^LIBEI_FOUND:INTERNAL=1$' "$1/CMakeCache.txt"
}

# GNOME's monitors through its display settings' service
# (org.gnome.Mutter.DisplayConfig), as its settings panel changes them.
display_config() { # METHOD ARGS...
    gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
        --method "org.gnome.Mutter.DisplayConfig.$1" "${@:2}"
}

# Applies the logical monitors $1, each "X Y SCALE PRIMARY CONNECTOR MODE"
# (commas between them), and waits until Mutter reports them so.
change_monitors() { # MONITORS
    local serial monitor x y scale primary connector mode config="" want="" now
    serial=$(display_config GetCurrentState | sed -n 's/^(uint32 \([0-9]*\),.*/\1/p')
    IFS=, read -ra monitors <<<"$1"
    for monitor in "${monitors[@]}"; do
        read -r x y scale primary connector mode <<<"$monitor"
        config+="${config:+, }($x, $y, $scale, uint32 0, $primary, [('$connector', '$mode', @a{sv} {})])"
        want+="$x $y $scale $primary $connector,"
    done
    display_config ApplyMonitorsConfig "$serial" 1 "[$config]" '@a{sv} {}' >/dev/null || fail "Mutter refused the monitors $1"
    wait_for 10 monitors_are "$want" || fail "after the change Mutter reports the monitors '$(current_monitors)', want '$want'"
}

# The logical monitors Mutter reports: "X Y SCALE PRIMARY CONNECTOR," each.
current_monitors() {
    display_config GetCurrentState |
        grep -o "([0-9-]*, [0-9-]*, [0-9.]*, [a-z0-9 ]*, \(true\|false\), \[('[^']*'" |
        sed -E "s/^\(([0-9-]+), ([0-9-]+), ([0-9.]+), [a-z0-9 ]+, (true|false), \[\('([^']*)'/\1 \2 \3 \4 \5/" |
        sort -k5 | tr '\n' ,
}

monitors_are() { [ "$(current_monitors)" = "$1" ]; }

# Succeeds where the program of BUILD_DIR through GNOME's portal reaches the
# whole of a scaled monitor: through libei (whose regions carry the scale),
# or through the portal's Notify calls where Mutter's layout counts in the
# monitors' own pixels (its layout-mode 2: Mutter 43's and 48's default).
# Where it counts in logical ones (1: Mutter 50's), the portal tells the
# stream's logical size and refuses points past it, while Mutter takes the
# stream's own pixels: the Notify calls reach the top left quarter of a
# monitor at scale 2 alone.
portal_reaches_scaled_monitor() { # BUILD_DIR
    build_has_libei "$1" || ! display_config GetCurrentState | grep -q "'layout-mode': <uint32 1>"
}
