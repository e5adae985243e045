#!/usr/bin/env bash
# Project1 on a Wayland session that gives it no way to inject input says
# what is missing in one line and ends with a non-zero status before any
# window appears: KWin without the desktop entry it needs, and a
# WAYLAND_DISPLAY that no compositor serves (XTest is not tried there: it
# would reach XWayland's windows only).
#   program_startup_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/../x11/x11_lib.sh"

build=$1

# No desktop entry names the program.
start_compositor kwin 1920x1080
run_program
expect_refusal "KWin without a desktop entry" \
    "^Project1: .*desktop entry.*Exec=$build/Project1 .*X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"

# A Wayland display nobody serves, with an X display at hand.
run_program WAYLAND_DISPLAY="$SYSTEM_TEST_TMP/no-compositor"
expect_refusal "unserved Wayland display" "^Project1: cannot connect to the Wayland display \"$SYSTEM_TEST_TMP/no-compositor\""
# The same with no X display either: the window would have to be a Wayland
# one, and Qt cannot reach the compositor; still one line, not Qt's abort.
run_program -u DISPLAY WAYLAND_DISPLAY="$SYSTEM_TEST_TMP/no-compositor"
expect_refusal "unserved Wayland display, no X display" "^Project1: cannot connect to the Wayland display \"$SYSTEM_TEST_TMP/no-compositor\""
echo "PASS: refused on KWin without a desktop entry and on an unserved Wayland display (with and without an X display), before any window"
