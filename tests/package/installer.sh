#!/usr/bin/env bash
# The Windows installers under Wine, in a fresh prefix of their own: a silent
# install puts the program, its licence and an uninstaller into Program
# Files, a Start-menu shortcut, and the "Apps & features" entry; the shortcut
# starts the program and its window appears; the uninstaller that entry
# names, run silently, takes all of it away again.
# The x86 installer runs natively where the kernel runs 32-bit code, else
# under emulation; where neither works, its test is skipped, saying why.
#   installer.sh x86|x64   (installer_x86_test.sh and installer_x64_test.sh)
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/../system/win32/wine_lib.sh"
use_x11_session

arch=${1:-}
case "$arch" in
x86 | x64) FAIL_CONTEXT="$arch installer" ;;
*) fail "usage: installer.sh x86|x64" ;;
esac
[ "$arch" != x86 ] || use_wine32

zip=$(dist_file '*-windows.zip')
unzip -q "$zip" '*/Project1.exe' -d "$SYSTEM_TEST_TMP/zip"
caption=$(design caption)

start_xvfb 1920x1080
start_openbox
start_wine
add_cjk_font_names
FAILURE_SCREENSHOT=$PACKAGE_BUILD/screenshots/installer-test-failure.png
rm -f "$FAILURE_SCREENSHOT"

check_installer() { # arch wine program_files name key
    local arch=$1 wine=$2 program_files=$3 name=$4 key=$5
    local installer folder shortcut registry install_dir
    installer=$(dist_file "*-windows-$arch-setup.exe")
    run() { timeout $((120 * WINE_LIMIT_FACTOR)) "$wine" "$@"; }
    run "$(winpath "$installer")" /S || fail "$arch: the silent install failed"

    folder="$WINEPREFIX/drive_c/$program_files/$name"
    shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$name.lnk"
    [ -d "$folder" ] || fail "$arch: nothing installed in $folder: $(ls "$WINEPREFIX/drive_c/$program_files")"
    [ "$(cd "$folder" && ls | sort | tr '\n' ' ')" = "LICENSE.txt Project1.exe Uninstall.exe " ] ||
        fail "$arch: $folder holds: $(ls "$folder")"
    cmp -s "$folder/Project1.exe" "$SYSTEM_TEST_TMP/zip/$arch/Project1.exe" || fail "$arch: the installed program is not the zip's $arch/Project1.exe"
    cmp -s "$folder/LICENSE.txt" "$PACKAGE_ROOT/LICENSE" || fail "$arch: the installed LICENSE.txt is not LICENSE"
    [ -f "$shortcut" ] || fail "$arch: no Start-menu shortcut $shortcut"

    # The "Apps & features" entry, in the registry view of the installer's kind.
    registry=$(run reg query "$key" | tr -d '\r') || fail "$arch: no uninstall entry $key"
    value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$registry"; }
    install_dir="C:\\${program_files//\//\\}\\$name"
    local value_name want
    while IFS='|' read -r value_name want; do
        [ "$(value "$value_name")" = "$want" ] || fail "$arch: $value_name is '$(value "$value_name")', want '$want'"
    done <<EOF_TABLE
DisplayName|$name
DisplayVersion|$CLICKER_VERSION
Publisher|$CLICKER_AUTHORS
DisplayIcon|"$install_dir\\Project1.exe",0
InstallLocation|$install_dir
UninstallString|"$install_dir\\Uninstall.exe"
QuietUninstallString|"$install_dir\\Uninstall.exe" /S
NoModify|0x1
NoRepair|0x1
EOF_TABLE
    [ "$(($(value EstimatedSize)))" -gt 0 ] || fail "$arch: EstimatedSize is '$(value EstimatedSize)'"

    # A person starts it from the Start menu: the shortcut.
    spawn PROGRAM "$wine" start /wait "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$name.lnk"
    local window
    window=$(wait_window "$caption" $((60 * WINE_LIMIT_FACTOR))) || fail "$arch: starting the shortcut showed no window named '$caption'"
    screenshot "$PACKAGE_BUILD/screenshots/installed-$arch-window.png"
    # Closed as a person closes it; "start /wait" returns once it has ended.
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
    wait_for $((30 * WINE_LIMIT_FACTOR)) process_gone "$SPAWNED_PROGRAM" || fail "$arch: the program did not end on Alt+F4"

    # The uninstaller copies itself away and returns at once; its copy
    # removes the files, so wait for them to go.
    # The command line "Apps & features" runs: a quoted program, then /S.
    local quiet uninstaller
    quiet=$(value QuietUninstallString)
    uninstaller=$(sed -n 's/^"\([^"]*\)" \/S$/\1/p' <<<"$quiet")
    [ -n "$uninstaller" ] || fail "$arch: QuietUninstallString is '$quiet'"
    local status=0
    run "$uninstaller" /S || status=$?
    # Measured under emulation: a 32-bit Wine process that has started
    # another one ends killed (137), not with its own status. The checks
    # below see whether the uninstaller's copy did its work.
    [ $status -eq 0 ] || { [ $status -eq 137 ] && [ "${WINE32_MODE:-}" = emulated ]; } ||
        fail "$arch: the silent uninstall did not start (status $status)"
    wait_for $((60 * WINE_LIMIT_FACTOR)) sh -c '! test -e "$1" && ! test -e "$2"' sh "$folder" "$shortcut" ||
        fail "$arch: after uninstalling, left: $(ls -d "$folder" "$shortcut" 2>/dev/null)"
    ! run reg query "$key" >/dev/null 2>&1 || fail "$arch: the uninstall entry $key is still there"
    echo "$arch: silent install into '$install_dir' with shortcut and uninstall entry, '$caption' started from the shortcut, silent uninstall removed all"
}

uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$CLICKER_APP_ID"
if [ "$arch" = x64 ]; then
    check_installer x64 "$WINE64" "Program Files" "$CLICKER_NAME (64-bit)" "$uninstall_key.x64"
else
    check_installer x86 "$WINE32" "Program Files (x86)" "$CLICKER_NAME" "$uninstall_key"
fi
echo "PASS: the $arch installer"
