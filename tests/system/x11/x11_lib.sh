# shellcheck shell=bash
# Shared by the X11 system tests of the program: the window's frame, and
# what ../lib.sh offers for finding the window and driving its controls
# (wait_window, click_control, type_into, design, ...). Source after
# tests/system/lib.sh. The design is asked of the Linux build's design_query
# when the script's first argument is that build's folder and the script has
# not named another DESIGN_QUERY (a Wine test asks window_probe.exe design).

if [ ${#DESIGN_QUERY[@]} -eq 0 ] && [ -x "${1:-}/design_query" ]; then
    DESIGN_QUERY=("$1/design_query")
fi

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
# clicks it gets to $2, under the program's default point (500, 550) and
# clear of the program's window, then the program itself; sets
# PROGRAM_WINDOW. Further arguments are the target's own options.
start_program_over_target() { # BUILD LOG [TARGET OPTIONS...]
    local build=$1 log=$2
    shift 2
    start_xvfb 1920x1080
    start_openbox
    spawn TARGET "$build/x11_click_target" --geometry 400x400+300+350 --undecorated "$@" --output "$log" --title click-target
    wait_window click-target >/dev/null || fail "the click target did not appear"
    spawn PROGRAM "$build/Project1"
    PROGRAM_WINDOW=$(clicker_window) || fail "the program's window did not appear"
    sleep 1
}

# The number of lines of kind $2 (press/release) in click log $1.
count_clicks() {
    grep -c "^$2 " "$1" || true
}

# These tests are of an X11 session, even when run from a Wayland one.
unset WAYLAND_DISPLAY

use_own_runtime_dir
