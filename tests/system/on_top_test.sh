#!/usr/bin/env bash
# The program's window stays where the user can reach it while another
# application is in use. An ordinary window of the tests' own opens after
# the program's, as large as the desktop makes it (maximized; tiled where the
# window manager tiles), and is clicked into, so that it has the focus; the
# pointer then moved onto a bare spot of the program's window must be over
# the program's window, which still stands at its place (the frame's outer
# rectangle, as the window manager tells it) and, where the desktop tells its
# stacking order, above the other. Then a full-screen window, clicked into
# too: each desktop keeps the program's window above it or not, as the table
# below says.
#   on_top_test.sh BUILD_DIR openbox|i3|sway|kwin|mutter
source "$(dirname "$0")/lib.sh"

build=$1
desktop=$2

# How the ordinary window opens on each desktop, and whether the program's
# window stays above a full-screen window that has the focus: openbox and
# KWin raise a focused full-screen window into a layer above the windows
# kept above; i3 and sway show a full-screen window over the floating ones;
# Mutter keeps a window that is kept above over it.
declare -A ordinary_state=([openbox]=maximized [i3]=tiled [sway]=tiled [kwin]=maximized [mutter]=maximized)
declare -A above_full_screen=([openbox]=no [i3]=no [sway]=no [kwin]=no [mutter]=yes)
[ -n "${ordinary_state[$desktop]:-}" ] || fail "no such desktop: $desktop (openbox, i3, sway, kwin or mutter)"

case "$desktop" in
openbox | i3)
    use_x11_session "$build"
    start_xvfb 1920x1080
    "start_$desktop"
    ;;
*)
    source "$(dirname "$0")/wayland/wayland_lib.sh"
    use_program "$build"
    start_compositor "$desktop" 1920x1080 "$build/Project1" "$build/wayland_input_probe"
    [ "$desktop" = mutter ] || hold_seat_pointer "$build/wayland_input_probe"
    ;;
esac

# The pointer to (X, Y), and a click there, as the desk's own mouse would
# do them: on X11 the server's pointer, on Wayland the compositor's.
pointer_to() { # X Y
    case "$desktop" in
    openbox | i3) pointer_at "$1" "$2" || xdotool mousemove --sync "$1" "$2" ;;
    mutter) "$build/remote_desktop_probe" mutter wait 200 move "$1" "$2" wait 200 >/dev/null ;;
    *) "$build/wayland_input_probe" move "$1" "$2" ;;
    esac
}
click_at() { # X Y
    case "$desktop" in
    openbox | i3) pointer_to "$1" "$2" && xdotool click 1 ;;
    mutter) "$build/remote_desktop_probe" mutter wait 200 move "$1" "$2" click left wait 200 >/dev/null ;;
    *) "$build/wayland_input_probe" tap "$1" "$2" ;;
    esac
}

# The window manager's own account of the program's frame, "LEFT TOP WIDTH
# HEIGHT": sway's tree, i3's (the floating container's rectangle), KWin's
# own (kwin_frame), else the frame extents it sets.
# Fails unless the window floats where the manager tiles.
program_frame() {
    case "$desktop" in
    sway) sway_floating_frame "$window" ;;
    i3)
        i3-msg -t get_tree | jq -r --argjson id "$window" '.. | objects | select(.type == "floating_con")
            | select(any(.nodes[]; .window == $id)) | "\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height)"' | grep .
        ;;
    kwin) kwin_frame "$(design caption)" ;;
    *) read_outer_frame "$window" && echo "$OUTER_X $OUTER_Y $OUTER_W $OUTER_H" ;;
    esac
}

# The desktop's stacking order, bottom first, where it tells one: the X
# windows of openbox's list, the trees of i3 and sway, KWin's own; one
# window a line, the program's as "program", the ordinary window's as
# "app", others left out.
stacking() {
    case "$desktop" in
    openbox)
        xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ' ' | tr ',' '\n' | while read -r id; do
            case $((id)) in
            "$window") echo program ;;
            "$APP_WINDOW") echo app ;;
            esac
        done
        ;;
    i3 | sway)
        # No stacking list: their trees tell the order, a full-screen window
        # over the floating ones, which are over the tiled ones.
        local tree app
        if [ "$desktop" = i3 ]; then tree=$(i3-msg -t get_tree); else tree=$(swaymsg -t get_tree); fi
        app=$(jq --argjson id "${APP_WINDOW:-0}" --argjson pid "$APP_PID" \
            '.. | objects | select(.window == $id or (.window == null and .pid == $pid)) | .fullscreen_mode' <<<"$tree")
        if [ "$(program_frame)" ] && [ "$app" = 0 ]; then echo app program; elif [ "$app" = 1 ]; then echo program app; fi | tr ' ' '\n'
        ;;
    kwin) kwin_stacking | sed -n -e "s/^$(regex_literal "$(design caption)")\$/program/p" -e "s/^$APP_TITLE\$/app/p" ;;
    esac
}

# Fails when the desktop tells a stacking order in which window $1
# (program, app) is not above the other.
stacked_above() { # program|app
    local order
    [ "$desktop" != mutter ] || return 0
    order=$(stacking | paste -sd ' ')
    [ "$order" = "$([ "$1" = program ] && echo app program || echo program app)" ] || {
        echo "the stacking order, bottom first, is '$order'"
        return 1
    }
}

# The ordinary window in STATE (maximized, tiled, fullscreen), titled TITLE,
# logging its clicks to LOG; its pid in APP_PID, its title in APP_TITLE, on
# X11 its window in APP_WINDOW. The one before it is closed first.
open_app() { # STATE TITLE LOG
    local options=()
    APP_TITLE=$2
    [ -z "${APP_PID:-}" ] || stop_spawned "$APP_PID"
    case "$desktop" in
    openbox | i3)
        [ "$1" = tiled ] || options=(--state "$1")
        spawn APP "$build/x11_click_target" --geometry 800x600+100+100 --title "$2" --output "$3" "${options[@]}"
        APP_PID=$SPAWNED_APP
        APP_WINDOW=$(wait_window "$2") || fail "the $1 window did not appear"
        wait_settled "$APP_WINDOW" || fail "the $1 window did not settle"
        ;;
    *)
        [ "$1" = tiled ] || options=("--$1")
        start_native_window "$build/wayland_click_target" "$3" --title "$2" "${options[@]}"
        APP_PID=$SPAWNED_NATIVE
        ;;
    esac
}

# Succeeds while the desktop gives the keyboard to the ordinary window,
# where it says so: the X focus, sway's tree.
app_focused() {
    case "$desktop" in
    openbox | i3) [ "$(xdotool getwindowfocus)" = "$APP_WINDOW" ] ;;
    sway) [ "$(swaymsg -t get_tree | jq '.. | objects | select(.focused == true) | .pid')" = "$APP_PID" ] ;;
    *) return 0 ;;
    esac
}

# The window under the X pointer, as xdotool tells it: the client or the
# window manager's frame around it.
window_under_pointer() {
    xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'
}

# Window $1's frame: its ancestor that is a child of the root window (itself
# where the window manager does not reparent).
top_level_of() { # WINDOW
    local id=$1 parent root
    root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    while parent=$(xwininfo -tree -id "$id" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p') &&
        [ -n "$parent" ] && [ "$parent" != "$root" ]; do
        id=$parent
    done
    echo $((id))
}

# Succeeds while the X pointer is at (X, Y) over X window $3 (or its frame):
# the X server's pointer, or on Wayland XWayland's, which follows the
# compositor's only over X windows.
under_pointer() { # X Y WINDOW
    local under
    pointer_at "$1" "$2" && under=$(window_under_pointer) && { [ "$under" = "$3" ] || [ "$under" = "$(top_level_of "$3")" ]; }
}

# Succeeds while the native window with log LOG has the pointer: the last
# it heard of it was that it came or moved onto it, not that it left.
app_has_pointer() { # LOG
    [ "$(lines_after "$1" 0 enter motion leave | tail -1 | cut -d' ' -f1)" != leave ] &&
        lines_reach "$1" 0 1 enter motion
}

spawn PROGRAM "$build/Project1"
window=$(clicker_window) || fail "the program's window did not appear"
wait_settled "$window" || fail "the program's window did not settle"
designed=$(design form)
wait_for 10 prints "$designed" program_frame || fail "the program's frame is at '$(program_frame)', want '$designed' (left top width height)"
echo "$desktop: the program's window at $designed (left top width height)"
read_client_geometry "$window"
bare_x=$((CLIENT_X + 60))
bare_y=$((CLIENT_Y + CLIENT_H - 6))

for state in "${ordinary_state[$desktop]}" fullscreen; do
    log=$SYSTEM_TEST_TMP/$state.log
    open_app "$state" "$state-app" "$log"
    # A click into it, away from the program's window: the desktop gives it
    # the focus and raises it. (A native window logs its own pixels, which
    # are the output's only when it fills the output.)
    click_at 300 300
    wait_for 5 lines_reach "$log" 0 1 "press 1" || fail "$state: the click into the other window did not reach it: $(cat "$log")"
    wait_for 5 app_focused || fail "$state: the other window did not get the focus"
    from=$(line_count "$log")
    pointer_to "$bare_x" "$bare_y"
    want=yes
    [ "$state" != fullscreen ] || want=${above_full_screen[$desktop]}
    if [ "$want" = yes ]; then
        wait_for 5 under_pointer "$bare_x" "$bare_y" "$window" ||
            fail "$state: the pointer at ($bare_x, $bare_y) is not over the program's window ($window): X has it at $(pointer_position) over $(window_under_pointer)"
        case "$desktop" in
        openbox | i3) ;;
        *)
            wait_for 5 not app_has_pointer "$log" ||
                fail "$state: the other window has the pointer at ($bare_x, $bare_y): $(lines_after "$log" "$from")"
            ;;
        esac
        wait_for 5 stacked_above program || fail "$state: the other window is stacked above the program's: $(stacked_above program)"
        prints "$designed" program_frame || fail "$state: the program's frame moved to '$(program_frame)'"
        echo "$desktop, $state window focused and clicked: the program's window stays above it, at its place"
    else
        # Over a focused full-screen window the desktop keeps nothing: the
        # pointer on the program's place is over the other window.
        case "$desktop" in
        openbox | i3)
            wait_for 5 under_pointer "$bare_x" "$bare_y" "$APP_WINDOW" ||
                fail "$state: the program's window stays above a focused full-screen window here: the table is to change"
            ;;
        *)
            # The pointer moved on it, and stayed there.
            wait_for 5 lines_reach "$log" "$from" 1 motion ||
                fail "$state: the program's window stays above a focused full-screen window here: the table is to change"
            app_has_pointer "$log" || fail "$state: the pointer at ($bare_x, $bare_y) left the full-screen window: $(lines_after "$log" "$from")"
            ;;
        esac
        wait_for 5 stacked_above app || fail "$state: the program's window is stacked above the full-screen one: $(stacked_above app)"
        echo "$desktop, $state window focused and clicked: it covers the program's window, as this desktop does"
    fi
done
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended"
echo "PASS: $desktop: the program's window at its place, above a ${ordinary_state[$desktop]} window in use; above a full-screen one in use: ${above_full_screen[$desktop]}"
