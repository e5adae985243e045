#!/usr/bin/env bash
# The .deb installed for real with apt on this machine: the program the
# desktop entry starts opens its window as designed (caption, place, outer
# size under openbox); removing the package leaves none of its files.
# Needs root (or sudo); installs and removes the package system-wide.
#   deb_install_test.sh
source "$(dirname "$0")/package_lib.sh"
use_x11_session

deb=$(deb_file)
# apt's chatter goes to a log, shown when it fails.
apt_get() {
    local log=$SYSTEM_TEST_TMP/apt.log
    DEBIAN_FRONTEND=noninteractive as_root apt-get -y -q -o DPkg::Lock::Timeout=300 "$@" </dev/null >"$log" 2>&1 ||
        { cat "$log" >&2; return 1; }
}
installed() {
    [ "$(dpkg-query -W -f='${Status}' "$CLICKER_PACKAGE" 2>/dev/null)" = "install ok installed" ]
}
state=$(dpkg-query -W -f='${db:Status-Status}' "$CLICKER_PACKAGE" 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] ||
    fail "$CLICKER_PACKAGE is on this machine already ($state): remove it first (apt-get purge $CLICKER_PACKAGE)"

# Whatever happens, the machine is left without the package.
remove_after_test() {
    local status=$?
    if installed; then apt_get purge "$CLICKER_PACKAGE" >/dev/null 2>&1 || true; fi
    system_test_cleanup "$status"
}
trap remove_after_test EXIT

apt_get install --no-install-recommends "$deb" || fail "apt-get could not install $deb"
installed || fail "dpkg does not list $CLICKER_PACKAGE as installed"
[ "$(dpkg-query -W -f='${Version}' "$CLICKER_PACKAGE")" = "$CLICKER_DEB_VERSION" ] ||
    fail "installed version is not $CLICKER_DEB_VERSION"
mapfile -t files < <(dpkg -L "$CLICKER_PACKAGE" | while read -r f; do [ -d "$f" ] || echo "$f"; done)
[ ${#files[@]} -gt 0 ] || fail "dpkg lists no files of $CLICKER_PACKAGE"
for f in "${files[@]}"; do [ -e "$f" ] || fail "$f is listed but not installed"; done

# Start the program as the menu does: the installed entry's Exec line.
desktop=/usr/share/applications/$CLICKER_APP_ID.desktop
[ -f "$desktop" ] || fail "no $desktop"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
start_xvfb 1920x1080
start_openbox
spawn PROGRAM $exec_line
caption=$(design caption)
window=$(wait_window "$caption") || fail "no window named '$caption' appeared from '$exec_line'"
wait_framed "$window" || fail "the window did not settle in its frame"
read_outer_frame "$window" || fail "openbox reports no frame extents"
outer="$OUTER_X $OUTER_Y $OUTER_W $OUTER_H"
[ "$outer" = "$(design form)" ] || fail "outer frame is '$outer' (left top width height), want '$(design form)'"
[ "$(readlink -f /proc/$SPAWNED_PROGRAM/exe)" = /usr/bin/Project1 ] || fail "the window's program is not /usr/bin/Project1"
screenshot "$PACKAGE_BUILD/screenshots/installed-window.png"
kill "$SPAWNED_PROGRAM"
wait "$SPAWNED_PROGRAM" 2>/dev/null || true

apt_get purge "$CLICKER_PACKAGE" || fail "apt-get could not remove $CLICKER_PACKAGE"
! installed || fail "$CLICKER_PACKAGE is still installed"
left=()
for f in "${files[@]}" /usr/share/doc/$CLICKER_PACKAGE; do [ ! -e "$f" ] || left+=("$f"); done
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
echo "PASS: installed ${#files[@]} files, '$caption' opened at $outer from $exec_line, all removed again"
