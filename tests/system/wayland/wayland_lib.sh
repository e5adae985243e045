# Shared by the Wayland system tests: the native click target and reading
# its log. Source after tests/system/lib.sh; needs WAYLAND_DISPLAY.

# Starts the fullscreen native target logging into $1; waits until it shows.
start_wayland_target() {
    spawn TARGET "$build/wayland_click_target" --output "$1"
    wait_for 10 grep -q '^ready ' "$1" || fail "the Wayland click target did not appear"
}

