# shellcheck shell=bash
# Shared by the system tests of monitors that change under the running
# program (bash, after lib.sh): an Xorg server with the
# dummy driver whose outputs RandR then resizes, removes, adds and moves.
#   start_layout_change_xorg           # sets DISPLAY
#   drive_layout_change WINDOW PLACE LOG  # PLACE prints the window's outer
#                                      # "X Y"; LOG is the click target's
#   LAYOUT_RUN_X, LAYOUT_RUN_Y         # a click run's point, and a click
#   LAYOUT_TARGET_X, _Y, _W, _H        # target around it, on the primary
#
#   at start   primary DUMMY0 1680x1050 at (0, 0), DUMMY1 1280x1024 right of it
#   shrunk     primary 1024x768, DUMMY1 off
#   added      DUMMY1 back, below the primary at (0, 768)
#   moved      DUMMY1 right of the primary at (1024, 0)

# A click run's point on the primary, on every layout below and clear of
# the program's window and the typed points, and a window around it to take
# the clicks.
LAYOUT_RUN_X=350 LAYOUT_RUN_Y=250
LAYOUT_TARGET_X=200 LAYOUT_TARGET_Y=150 LAYOUT_TARGET_W=300 LAYOUT_TARGET_H=200

write_layout_change_config() {
    write_dummy_xorg_config "$1" 2960 1792 <<'CONF'
Section "Monitor"
    Identifier "Primary"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1680x1050" 146.25 1680 1784 1960 2240 1050 1053 1059 1089 -HSync +Vsync
    Modeline "1024x768" 63.50 1024 1072 1176 1328 768 771 775 798 -HSync +Vsync
    Option "PreferredMode" "1680x1050"
    Option "Position" "0 0"
    Option "Primary" "true"
EndSection

Section "Monitor"
    Identifier "Second"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1280x1024" 108.88 1280 1360 1496 1712 1024 1025 1028 1060 -HSync +Vsync
    Option "PreferredMode" "1280x1024"
    Option "Position" "1680 0"
    Option "Enable" "true"
EndSection
CONF
}

layout_change_xorg_answers() {
    prints 2960x1050 root_size
}

start_layout_change_xorg() {
    local config=$SYSTEM_TEST_TMP/xorg.conf
    write_layout_change_config "$config"
    start_dummy_xorg "$config" layout_change_xorg_answers
}

# Changes the layout with xrandr (arguments) and waits until the root window
# has the size $1.
change_layout() { # ROOT_SIZE XRANDR_ARGS...
    local size=$1
    shift
    xrandr "$@" || fail "xrandr $* failed"
    wait_for 10 prints "$size" root_size || fail "the root window did not become $size after xrandr $*"
}

# Waits up to 10 s for the window's outer corner (PLACE prints it) to be $2.
# A miss is told with what CONTEXT prints, if given.
expect_window_at() { # PLACE "X Y" WHEN [CONTEXT]
    wait_for 10 prints "$2" "$1" || fail "$3: the window stands at ($("$1")), want ($2)${4:+; $("$4")}"
    echo "$3: the window stands at ($2)"
}

# The click run (set_click_run) typed into window $1 at point (X, Y) and
# started, kept going through a change of the layout: `CHANGE...` runs as
# soon as the run's first press has reached the click target logging to LOG
# (press and release lines, as x11_click_target writes them), which stands
# at the point on a monitor the change leaves where it is. Then every tick's
# press and release must have arrived there, in order (expect_click_run;
# the change may hold the program's ticks back, and a tick it held past the
# next one is not owed), and the run must have gone on after the change was
# done. The primary stands at the root's corner: the point is in root
# pixels too.
run_clicks_through_change() { # WINDOW LOG X Y CHANGE...
    local window=$1 log=$2 x=$3 y=$4 from changed after
    shift 4
    from=$(line_count "$log")
    type_click_run "$window" "$x" "$y"
    click_control "$window" Button1
    wait_for 10 lines_reach "$log" "$from" 1 press || fail "the run did not click within 10 s of the press of Stat"
    "$@"
    changed=$(line_count "$log")
    expect_click_run "$log" "$from" "$x" "$y" --stalls-drop-ticks
    after=$(lines_after "$log" "$changed" press | wc -l)
    [ "$after" -gt 0 ] || fail "the run was over before the layout had changed ($*)"
    echo "a click run through the change ($*): $after of its $RUN_PRESSES presses came after it"
}

# Types the points of $2 into window $1 (see type_points); fails on a
# pointer elsewhere.
expect_points() { # WINDOW POINTS WHEN
    type_points "$1" "$2" 0 0
    [ -z "$TYPED_MISSES" ] || fail "$3: points missed:$TYPED_MISSES"
    echo "$3: every typed point landed where it should"
}

# The whole change, step by step, under the running program's window $1.
# The window's title bar at its design place lies on the monitors until the
# primary shrinks; then it goes wholly onto the primary, as near as fits.
# The second monitor comes back while a click run goes on at the target
# logging to $3. (Not as the primary shrinks: the server then moves the
# pointer to the primary's right edge, and the clicks go with it.)
drive_layout_change() { # WINDOW PLACE LOG
    local window=$1 place=$2 designed fitted
    designed=$(design form | cut -d' ' -f1,2)
    fitted=$(design_place_fitted 1024 768 | cut -d' ' -f1,2)
    expect_window_at "$place" "$designed" "at start"
    expect_points "$window" "
2000 500 2000 500
1679 1049 1679 1049" "at start"

    change_layout 1024x768 --output DUMMY1 --off --output DUMMY0 --mode 1024x768
    expect_window_at "$place" "$fitted" "primary shrunk, second monitor removed"
    expect_points "$window" "
2000 500 1023 500
1023 767 1023 767
-50 -50 0 0" "primary shrunk, second monitor removed"

    run_clicks_through_change "$window" "$3" "$LAYOUT_RUN_X" "$LAYOUT_RUN_Y" \
        change_layout 1280x1792 --output DUMMY1 --auto --pos 0x768
    expect_points "$window" "
100 1000 100 1000
1279 1791 1279 1791
1200 700 1200 768" "second monitor added below"

    change_layout 2304x1024 --output DUMMY1 --pos 1024x0
    expect_points "$window" "
1100 100 1100 100
2303 1023 2303 1023
100 1000 100 767" "second monitor moved right"
    expect_window_at "$place" "$fitted" "after every change"
}
