# shellcheck shell=bash
# Shared by the system tests on a desk of four monitors (bash, after lib.sh):
# an Xorg server with the dummy video driver, one output per monitor, laid
# out as the unit tests' desk of four monitors (four_monitor and four_virtual
# in tests/data/shared.txt), the primary not at the root window's corner.
#   start_four_monitor_xorg     # sets DISPLAY, PRIMARY_ROOT_X, PRIMARY_ROOT_Y,
#                               # and LEFT_RUN_* and LEFT_TARGET_* (below)

# The desk as the mouse module sees it, from the primary's corner: a
# "monitor LEFT TOP WIDTH HEIGHT" line each, the primary first, then
# "virtual LEFT TOP WIDTH HEIGHT".
four_monitor_desk() {
    test_data four_monitor | awk '{ print "monitor", $1, $2, $3, $4 }'
    test_data four_virtual | awk '{ print "virtual", $1, $2, $3, $4 }'
}

# The size of the root window: the virtual screen's.
four_monitor_root_size() {
    test_data four_virtual | awk '{ print $3 "x" $4 }'
}

# Writes the server's configuration to $1: one monitor section each, placed
# from the root window's corner (the virtual screen's), in a mode of its size.
write_four_monitor_config() {
    local vx vy vw vh x y w h name option
    read -r vx vy vw vh < <(test_data four_virtual)
    while read -r x y w h name; do
        option='"Enable" "true"'
        [ "$x $y" != "0 0" ] || option='"Primary" "true"'
        printf '%s\n' 'Section "Monitor"' "    Identifier \"$name\"" '    HorizSync 5.0 - 1000.0' \
            '    VertRefresh 5.0 - 200.0' \
            "    $(gtf "$w" "$h" 60 | sed -n "s/^ *Modeline \"[^\"]*\"/Modeline \"${w}x$h\"/p")" \
            "    Option \"PreferredMode\" \"${w}x$h\"" "    Option \"Position\" \"$((x - vx)) $((y - vy))\"" \
            "    Option $option" 'EndSection' ''
    done < <(test_data four_monitor) | write_dummy_xorg_config "$1" "$vw" "$vh"
}

four_monitor_xorg_answers() {
    prints "$(four_monitor_root_size)" root_size
}

start_four_monitor_xorg() {
    local config=$SYSTEM_TEST_TMP/xorg.conf vx vy
    write_four_monitor_config "$config"
    start_dummy_xorg "$config" four_monitor_xorg_answers
    read -r vx vy _ < <(test_data four_virtual)
    PRIMARY_ROOT_X=$((-vx))
    PRIMARY_ROOT_Y=$((-vy))
    # From the primary's corner: a click run's point on the left monitor, and
    # a window of 400 x 300 around it to take the clicks.
    local lx ly
    read -r lx ly < <(test_data four_monitor | awk '$5 == "left" { print $1, $2 }')
    LEFT_RUN_X=$((lx + 320)) LEFT_RUN_Y=$((ly + 200))
    LEFT_TARGET_X=$((lx + 120)) LEFT_TARGET_Y=$((ly + 100)) LEFT_TARGET_W=400 LEFT_TARGET_H=300
}

# The points a user types, from the primary's corner, each with the pixel
# the pointer must end on ("TARGET_X TARGET_Y ARRIVAL_X ARRIVAL_Y" a line):
# the corners, the centre and an odd inner point of every monitor, then the
# points on no monitor (four_gap), which go to the nearest monitor pixel.
four_monitor_points() {
    local x y w h
    while read -r x y w h _; do
        local r=$((x + w - 1)) b=$((y + h - 1))
        printf '%s %s %s %s\n' "$x" "$y" "$x" "$y"   "$r" "$y" "$r" "$y"   "$x" "$b" "$x" "$b" \
            "$r" "$b" "$r" "$b"   $((x + w / 2)) $((y + h / 2)) $((x + w / 2)) $((y + h / 2)) \
            $((x + w / 3)) $((y + h / 7)) $((x + w / 3)) $((y + h / 7))
    done < <(test_data four_monitor)
    test_data four_gap | awk '{ print $1, $2, $3, $4 }'
}

# Types every point into the X and Y fields of window $1 and presses Stat
# with the position test ticked; counts the points whose arrival the
# pointer (in root pixels) shows, and fails on any other.
drive_four_monitor_points() { # window
    type_points "$1" "$(four_monitor_points)" "$PRIMARY_ROOT_X" "$PRIMARY_ROOT_Y"
    echo "typed points on four monitors: $((TYPED_TOTAL - TYPED_MISSED)) of $TYPED_TOTAL landed on their pixel"
    [ -z "$TYPED_MISSES" ] || fail "points missed:$TYPED_MISSES"
}

# Runs the click run (set_click_run) at the left monitor's run point through
# window $1's fields (the position test unticked), and waits for the run's
# end: the first press (a line of kind PRESS) in LOG, then half a second
# (25 periods) without a line.
run_clicks_on_left_monitor() { # WINDOW LOG PRESS
    local from
    from=$(line_count "$2")
    type_click_run "$1" "$LEFT_RUN_X" "$LEFT_RUN_Y"
    click_control "$1" Button1
    wait_for 10 lines_reach "$2" "$from" 1 "$3" || fail "the run on the left monitor did not click"
    wait_quiet "$2" 500 10 || fail "clicks still arrive 10 s after the run began"
}

# The run's presses, each with its release.
left_run_clicks_expected() { # presses releases
    expect_run_presses "$1" "the left monitor's run"
    [ "$2" -eq "$1" ] || fail "the left monitor's run gave $1 presses and $2 releases"
}
