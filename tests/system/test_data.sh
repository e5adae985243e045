# shellcheck shell=bash
# The facts the system tests share with the unit tests, from the one file
# that holds them (tests/data/shared.txt, whose head says its form). Sourced
# by lib.sh.

SHARED_TEST_DATA=$(cd "$(dirname "${BASH_SOURCE[0]}")/../data" && pwd)/shared.txt

# What follows keyword $1 on each of its lines, one line each; fails when
# the file has no such line.
test_data() { # KEYWORD
    awk -v key="$1" '$1 == key { found = 1; sub(/^[^ \t]+[ \t]+/, ""); print } END { exit !found }' "$SHARED_TEST_DATA"
}

# The targets of a move on a screen of WIDTH x HEIGHT pixels (screen_target,
# W and H worked out), then a grid across the whole screen every DX by DY
# pixels: "X Y" a line.
screen_targets() { # WIDTH HEIGHT DX DY
    local x y
    test_data screen_target | while read -r x y; do
        x=${x//W/$1} y=${y//W/$1}
        x=${x//H/$2} y=${y//H/$2}
        echo "$((x)) $((y))"
    done
    for ((x = 3; x < $1; x += $3)); do
        for ((y = 5; y < $2; y += $4)); do echo "$x $y"; done
    done
}

# The click run the tests judge (click_run): "PERIOD LENGTH" in ms.
click_run_setting() {
    test_data click_run | awk '{ print $1, $2 }'
}

# Types that click run's period and length into window $1's fields.
set_click_run() { # WINDOW
    local period length
    read -r period length < <(click_run_setting)
    set_run "$1" "$period" "$length"
}

# Types the point X Y and that click run into window $1's fields.
type_click_run() { # WINDOW X Y
    local period length
    read -r period length < <(click_run_setting)
    type_run "$1" "$2" "$3" "$period" "$length"
}

# Fails unless PRESSES, counted from one such run, is what it gives; with
# DROPPED, that many ticks fewer (lost in stalls, see expect_click_run).
expect_click_run_presses() { # PRESSES WHAT [DROPPED]
    local period length min max dropped=${3:-0} excused=""
    read -r period length min max < <(test_data click_run)
    min=$((min - dropped))
    [ "$dropped" -eq 0 ] || excused=" (less $dropped for the ticks lost in stalls)"
    echo "$2: $1 presses in a run of $length ms every $period ms$excused"
    [ "$1" -ge "$min" ] && [ "$1" -le "$max" ] ||
        fail "$2: $1 presses in a run of $length ms every $period ms, want $min to $max$excused"
}
