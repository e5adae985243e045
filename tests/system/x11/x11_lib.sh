# Shared by the X11 system tests of the program: finding its window, the
# window's frame, and driving its controls with xdotool as a user would.
# Source after tests/system/lib.sh.

# The design's place of each control in the client area: left top width height.
declare -A CONTROL_RECT=(
    [Edit1]="24 8 41 21"
    [Edit2]="24 32 41 21"
    [Edit5]="128 8 57 21"
    [Edit6]="128 32 57 21"
    [Button1]="112 56 75 25"
    [CheckBox1]="8 64 97 17"
)

# Prints the id of the one mapped window whose name is exactly $1, waiting
# up to $2 seconds for it.
wait_window() {
    local name=$1 seconds=${2:-15} deadline ids
    deadline=$((SECONDS + seconds))
    while :; do
        ids=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null || true)
        if [ -n "$ids" ]; then
            head -1 <<<"$ids"
            return 0
        fi
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Succeeds while a mapped window named exactly $1 exists.
window_exists() {
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# Sets CLIENT_X CLIENT_Y CLIENT_W CLIENT_H: the window's inner area in root
# pixels (xwininfo's absolute position is the client's own, inside the frame).
read_client_geometry() {
    local info
    info=$(xwininfo -id "$1")
    CLIENT_X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    CLIENT_Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    CLIENT_W=$(awk '/^ *Width:/ {print $2}' <<<"$info")
    CLIENT_H=$(awk '/^ *Height:/ {print $2}' <<<"$info")
}

# Sets FRAME_LEFT FRAME_RIGHT FRAME_TOP FRAME_BOTTOM from the window
# manager's _NET_FRAME_EXTENTS.
read_frame_extents() {
    local values
    values=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$values" ] || return 1
    IFS=, read -r FRAME_LEFT FRAME_RIGHT FRAME_TOP FRAME_BOTTOM <<<"$values"
}

# Prints the pointer position as "X Y".
pointer_position() {
    xdotool getmouselocation | sed -E 's/^x:([0-9]+) y:([0-9]+).*/\1 \2/'
}

# Prints the root position of the centre of control $2 of window $1.
control_centre() {
    local left top width height
    read -r left top width height <<<"${CONTROL_RECT[$2]}"
    read_client_geometry "$1"
    echo "$((CLIENT_X + left + width / 2)) $((CLIENT_Y + top + height / 2))"
}

click_control() {
    local x y
    read -r x y < <(control_centre "$1" "$2")
    xdotool mousemove --sync "$x" "$y" click 1
}

# Replaces the text of field $2 as a user does: click into it, select all,
# type the new text.
type_into() {
    click_control "$1" "$2"
    sleep 0.1
    xdotool key --clearmodifiers ctrl+a
    if [ -n "$3" ]; then
        xdotool type --delay 20 -- "$3"
    else
        xdotool key BackSpace
    fi
    sleep 0.1
}

# The number of lines of kind $2 (press/release) in click log $1.
count_clicks() {
    grep -c "^$2 " "$1" || true
}

# These tests are of an X11 session, even when run from a Wayland one.
unset WAYLAND_DISPLAY

# Qt wants a private runtime folder; give it one that goes with the test.
use_runtime_dir
