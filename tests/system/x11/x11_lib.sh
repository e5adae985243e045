# shellcheck shell=bash
# Shared by the X11 system tests of the program: the window's frame, and
# what ../lib.sh offers for finding the window and driving its controls
# (wait_window, click_control, type_into, design, ...), asked of the build's
# bench_report. Source after tests/system/lib.sh, from a script whose first
# argument is the build folder.

DESIGN_QUERY=("$1/bench_report")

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

use_own_runtime_dir
