# Shared by the system tests on a desk of four monitors (bash, after lib.sh):
# an Xorg server with the dummy video driver, one output per monitor, the
# primary not at the root window's corner.
#   start_four_monitor_xorg     # sets DISPLAY
#
#   monitor   size        root position   from the primary's corner
#   primary   1920x1200   (1920, 900)     (0, 0)
#   left      1920x1080   (0, 1000)       (-1920, 100)
#   top       1600x900    (2080, 0)       (160, -900)
#   right     1280x1024   (3840, 900)     (1920, 0)
# The virtual screen is the root window, 5120x2100 at (-1920, -900).

PRIMARY_ROOT_X=1920
PRIMARY_ROOT_Y=900

# Writes the server's configuration to $1.
write_four_monitor_config() {
    write_dummy_xorg_config "$1" 5120 2100 <<'CONF'
Section "Monitor"
    Identifier "Primary"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1920x1200" 193.16 1920 2048 2256 2592 1200 1201 1204 1242 -HSync +Vsync
    Option "PreferredMode" "1920x1200"
    Option "Position" "1920 900"
    Option "Primary" "true"
EndSection

Section "Monitor"
    Identifier "Left"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1920x1080" 172.80 1920 2040 2248 2576 1080 1081 1084 1118 -HSync +Vsync
    Option "PreferredMode" "1920x1080"
    Option "Position" "0 1000"
    Option "Enable" "true"
EndSection

Section "Monitor"
    Identifier "Top"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1600x900" 119.00 1600 1696 1864 2128 900 901 904 932 -HSync +Vsync
    Option "PreferredMode" "1600x900"
    Option "Position" "2080 0"
    Option "Enable" "true"
EndSection

Section "Monitor"
    Identifier "Right"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1280x1024" 108.88 1280 1360 1496 1712 1024 1025 1028 1060 -HSync +Vsync
    Option "PreferredMode" "1280x1024"
    Option "Position" "3840 900"
    Option "Enable" "true"
EndSection
CONF
}

four_monitor_xorg_answers() {
    xdpyinfo | grep -q 'dimensions: *5120x2100 pixels'
}

start_four_monitor_xorg() {
    local config=$SYSTEM_TEST_TMP/xorg.conf
    write_four_monitor_config "$config"
    start_dummy_xorg "$config" four_monitor_xorg_answers
}

# The points a user types, from the primary's corner, each with the pixel
# the pointer must end on: corners and inner points of every monitor, then
# points in the gaps and far off, which go to the nearest monitor pixel.
#   target_x target_y arrival_x arrival_y
FOUR_MONITOR_POINTS="
0 0 0 0
1919 0 1919 0
0 1199 0 1199
1919 1199 1919 1199
500 550 500 550
1234 777 1234 777
-1920 100 -1920 100
-1 100 -1 100
-1920 1179 -1920 1179
-1 1179 -1 1179
-1000 500 -1000 500
-333 1001 -333 1001
160 -900 160 -900
1759 -900 1759 -900
160 -1 160 -1
1759 -1 1759 -1
960 -450 960 -450
171 -13 171 -13
1920 0 1920 0
3199 0 3199 0
1920 1023 1920 1023
3199 1023 3199 1023
2560 512 2560 512
3001 97 3001 97
-100 50 -100 100
-10 50 0 50
100 -100 160 -100
1800 -50 1759 -50
2500 1100 2500 1023
-500 1190 -500 1179
-5000 -5000 -1920 100
10000 500 3199 500
1000 5000 1000 1199
"

# Types every point into the X and Y fields of window $1 and presses Stat
# with the position test ticked; counts the points whose arrival the
# pointer (in root pixels) shows, and fails on any other.
drive_four_monitor_points() { # window
    type_points "$1" "$FOUR_MONITOR_POINTS" "$PRIMARY_ROOT_X" "$PRIMARY_ROOT_Y"
    echo "typed points on four monitors: $((TYPED_TOTAL - TYPED_MISSED)) of $TYPED_TOTAL landed on their pixel"
    [ -z "$TYPED_MISSES" ] || fail "points missed:$TYPED_MISSES"
}

# The point of the click run on the left monitor, from the primary's corner.
LEFT_RUN_X=-1600
LEFT_RUN_Y=300

# Runs clicks every 20 ms for 500 ms at the left monitor's run point through
# window $1's fields (the position test unticked), and waits for the run's end.
run_clicks_on_left_monitor() { # window
    type_run "$1" "$LEFT_RUN_X" "$LEFT_RUN_Y" 20 500
    click_control "$1" Button1
    sleep 1.5
}

# A run of 500 ms every 20 ms gives 25 clicks (24 when the last tick and the
# stop fall together); a few ticks may merge on a busy machine, none may be
# added, and every press has its release.
left_run_clicks_expected() { # presses releases
    [ "$1" -ge 20 ] && [ "$1" -le 25 ] && [ "$2" -eq "$1" ] ||
        fail "the left monitor's run gave $1 presses and $2 releases, want 20 to 25 of each"
}
