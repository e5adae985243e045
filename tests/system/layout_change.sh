# shellcheck shell=bash
# Shared by the system tests of monitors that change under the running
# program (bash, after lib.sh): an Xorg server with the
# dummy driver whose outputs RandR then resizes, removes, adds and moves.
#   start_layout_change_xorg           # sets DISPLAY
#   drive_layout_change WINDOW PLACE   # PLACE prints the window's outer "X Y"
#
#   at start   primary DUMMY0 1680x1050 at (0, 0), DUMMY1 1280x1024 right of it
#   shrunk     primary 1024x768, DUMMY1 off
#   added      DUMMY1 back, below the primary at (0, 768)
#   moved      DUMMY1 right of the primary at (1024, 0)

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
expect_window_at() { # PLACE "X Y" WHEN
    wait_for 10 prints "$2" "$1" || fail "$3: the window stands at ($("$1")), want ($2)"
    echo "$3: the window stands at ($2)"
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
drive_layout_change() { # WINDOW PLACE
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
