# shellcheck shell=bash
# Shared by the X11 system tests of the program: the window's frame, and
# what ../lib.sh offers for finding the window and driving its controls
# (wait_window, click_control, type_into, design, ...). Source after
# tests/system/lib.sh. The design is asked of the Linux build's bench_report
# when the script's first argument is that build's folder and the script has
# not named another DESIGN_QUERY (a Wine test asks window_probe.exe design).

if [ ${#DESIGN_QUERY[@]} -eq 0 ] && [ -x "${1:-}/bench_report" ]; then
    DESIGN_QUERY=("$1/bench_report")
fi

# Sets FRAME_LEFT FRAME_RIGHT FRAME_TOP FRAME_BOTTOM from the window
# manager's _NET_FRAME_EXTENTS.
read_frame_extents() {
    local values
    values=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$values" ] || return 1
    IFS=, read -r FRAME_LEFT FRAME_RIGHT FRAME_TOP FRAME_BOTTOM <<<"$values"
}

# The number of lines of kind $2 (press/release) in click log $1.
count_clicks() {
    grep -c "^$2 " "$1" || true
}

# These tests are of an X11 session, even when run from a Wayland one.
unset WAYLAND_DISPLAY

use_own_runtime_dir
