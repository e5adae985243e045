#!/usr/bin/env bash
# On a Wayland session the window goes through XWayland when the session
# has it and natively when it has not; a choice in QT_QPA_PLATFORM stands.
# sway tells which kind of client each window is, and that it floats.
#   window_system_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1

title_criterion=$(sway_program_criterion) || fail "no caption from the design"

# Succeeds while sway shows the program's window as a client of kind $1,
# floating (the program asks sway to float it, natively too).
window_shell_is() {
    swaymsg "[shell=\"$1\" $title_criterion floating] nop" >/dev/null 2>&1
}

# Succeeds once sway shows no window of the program.
window_gone() {
    ! swaymsg "[$title_criterion] nop" >/dev/null 2>&1
}

# The program started with the given environment changes shows its window as
# a client of kind SHELL; then it is closed again.
expect_window_shell() { # what shell env-changes...
    local what=$1 shell=$2
    shift 2
    spawn PROGRAM env "$@" "$build/Project1"
    wait_for 15 window_shell_is "$shell" || fail "$what: no window through $shell: $(swaymsg -t get_tree | grep -E '"(name|shell)"' | tail -4)"
    stop_spawned "$SPAWNED_PROGRAM"
    wait_for 10 window_gone || fail "$what: the window stayed"
    echo "$what: $shell"
}

start_compositor sway 1920x1080
expect_window_shell "with XWayland" xwayland
expect_window_shell "without XWayland" xdg_shell -u DISPLAY
expect_window_shell "QT_QPA_PLATFORM=wayland" xdg_shell QT_QPA_PLATFORM=wayland
echo "PASS: the window through XWayland when it is there, natively when not, as QT_QPA_PLATFORM asks when set; floating each time"
