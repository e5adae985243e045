#!/usr/bin/env bash
# The Debian 13 package on a newer release, as a user there has it: made
# as scripts/package makes it (inside the Debian 13 root), installed with
# apt into Debian testing (forky), started from its menu entry on GNOME
# Shell and granted in the real portal's consent dialog (GNOME's back end),
# as portal_dialog_test.sh grants it. The pointer goes through the input
# server the portal hands out (libei), never through the portal's Notify
# calls: the position test lands exactly on the typed point of a native
# window filling the monitor and clicks nothing, a click run clicks there at
# its rate; the next start needs no dialog. apt then removes it, leaving
# none of its files.
# The package goes into a throwaway layer over the shared root (an overlay
# in a mount namespace of this test's own): the root is never written, and
# the layer goes with the test.
#   deb13_package_test.sh BUILD_DIR
if [ -z "${CLICKER_OWN_MOUNTS:-}" ] && [ "$(id -u)" -eq 0 ]; then
    CLICKER_OWN_MOUNTS=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
clone=$(cd "$(dirname "$0")/../../.." && pwd)
[ -n "${CLICKER_OWN_MOUNTS:-}" ] || skip "installing into Debian testing's root needs root (a mount of the test's own)"
problem=$("$clone/scripts/desktop-root" --check deb13 2>&1) || skip "the Debian 13 package is made in its root: $problem"

# The package, made by scripts/package in a folder of this build's own (its
# bytes do not depend on the folder); a second run rebuilds only what changed.
package_build=$build/deb13-package
echo "making the Debian 13 package in $package_build"
flock "$build/deb13-package.lock" env CLICKER_JOBS="${CLICKER_JOBS:-4}" "$clone/scripts/in-deb13" "$clone/scripts/package" \
    --build-dir "$package_build" --dist "$package_build/dist" --deb-only +deb13 >"$SYSTEM_TEST_TMP/package.log" 2>&1 ||
    fail "scripts/package could not make the Debian 13 package: $(tail -5 "$SYSTEM_TEST_TMP/package.log")"
source "$package_build/linux/packaging/facts.sh"
deb=$package_build/dist/${CLICKER_PACKAGE}_${CLICKER_DEB_VERSION}_amd64.deb
[ -f "$deb" ] || fail "scripts/package made no $deb"

# Debian testing's root with a layer of this test's own over it, where apt
# installs the package as on a user's system. Unmounted lazily at the end:
# the desktop's processes may still hold it while they are stopped, and the
# folder's removal must not reach into it.
layer=$SYSTEM_TEST_TMP/layer
mkdir -p "$layer/upper" "$layer/work" "$layer/root"
mount -t overlay overlay -o "lowerdir=$DESKTOP_ROOT,upperdir=$layer/upper,workdir=$layer/work" "$layer/root" ||
    fail "could not lay an overlay over $DESKTOP_ROOT"
trap 'status=$?; umount -l "$layer/root" 2>/dev/null || true; system_test_cleanup "$status"' EXIT
use_desktop "$DESKTOP" "$layer/root" || fail "$DESKTOP_PROBLEM"

# apt as root inside the layer.
in_layer() {
    bwrap --bind "$layer/root" / --dev /dev --proc /proc --perms 1777 --tmpfs /tmp --ro-bind "$deb" "/tmp/$(basename "$deb")" \
        --cap-add ALL --die-with-parent -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}
apt_get() { # ARGS...
    in_layer apt-get -y -q "$@" </dev/null >"$SYSTEM_TEST_TMP/apt.log" 2>&1 ||
        fail "apt-get $* failed in Debian testing: $(tail -5 "$SYSTEM_TEST_TMP/apt.log")"
}
installed_version() {
    in_layer dpkg-query -W -f='${db:Status-Status} ${Version}' "$CLICKER_PACKAGE" 2>/dev/null || true
}
# Every library the package needs is in the root already, so that apt
# fetches nothing (a test needs no archive): it is asked first what it would
# install.
install=(install --no-install-recommends "/tmp/$(basename "$deb")")
planned=$(in_layer apt-get -s -q "${install[@]}" 2>&1 | sed -n 's/^Inst \([^ ]*\).*/\1/p' | paste -sd ' ')
[ "$planned" = "$CLICKER_PACKAGE" ] ||
    fail "apt-get would install '$planned' in Debian testing, want $CLICKER_PACKAGE alone: the root lacks libraries it needs, and the test fetches nothing"
apt_get "${install[@]}"
[ "$(installed_version)" = "installed $CLICKER_DEB_VERSION" ] ||
    fail "after apt-get install dpkg says '$(installed_version)', want 'installed $CLICKER_DEB_VERSION'"
mapfile -t files < <(in_layer dpkg -L "$CLICKER_PACKAGE" | while read -r f; do [ -d "$layer/root$f" ] || echo "$f"; done)
[ ${#files[@]} -gt 0 ] || fail "dpkg lists no files of $CLICKER_PACKAGE"

# Started as the menu starts it: the installed entry's Exec line.
entry=$layer/root/usr/share/applications/$CLICKER_APP_ID.desktop
[ -f "$entry" ] || fail "no /usr/share/applications/$CLICKER_APP_ID.desktop installed"
read -r -a PORTAL_PROGRAM <<<"$(sed -n 's/^Exec=//p' "$entry")"
# In a desktop session's UTF-8 locale: the test's own may be plain C (as
# under CI), where Qt 6.11 says on every start that it switched to C.UTF-8.
PORTAL_PROGRAM=(env LC_ALL=C.UTF-8 "${PORTAL_PROGRAM[@]}")

# GNOME's desktop of Debian testing from that layer, with the real portal
# and GNOME's back end; the program sees the portal alone (portal_dialog_test.sh).
log=$SYSTEM_TEST_TMP/pointer.log
program_bus=$SYSTEM_TEST_TMP/program-bus
use_own_runtime_dir
start_gnome_desktop
start_portal_proxy PROXY "$program_bus"
start_native_window "$build/wayland_click_target" "$log" --fullscreen
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window is $NATIVE_SIZE, want one filling the monitor"
spawn CALLS dbus-monitor "type='method_call',interface='org.freedesktop.portal.RemoteDesktop'" >"$SYSTEM_TEST_TMP/calls.log"
wait_for 10 grep -q 'member=NameAcquired' "$SYSTEM_TEST_TMP/calls.log" || fail "dbus-monitor did not start"

# In the program's $window: the position test lands exactly on X Y and
# clicks nothing, then a click run clicks at RUN_X RUN_Y.
try_installed() { # WHAT X Y RUN_X RUN_Y
    local from
    wait_settled "$window" || fail "$1: the program's window did not settle"
    # The path as the sandbox sees it.
    [ "$(readlink "/proc/$(eval echo "\$SPAWNED_$1")/exe")" = /usr/bin/Project1 ] ||
        fail "$1: the window's program is $(readlink "/proc/$(eval echo "\$SPAWNED_$1")/exe"), not the installed /usr/bin/Project1"
    from=$(wc -l <"$log")
    click_control "$window" CheckBox1
    type_into "$window" Edit1 "$2"
    type_into "$window" Edit2 "$3"
    click_control "$window" Button1
    wait_for 10 seen_at "$log" "$2" "$3" || fail "$1: the position test went to ($(last_position "$log")), want ($2 $3)"
    [ -z "$(lines_after "$log" "$from" press)" ] || fail "$1: the position test clicked"
    click_run_at "$window" "$log" "$4" "$5"
}

start_portal_program_until_dialog GRANTED "$program_bus"
grant_dialog GRANTED
try_installed GRANTED 437 611 500 550
granted_presses=$RUN_PRESSES
grep -q 'member=ConnectToEIS' "$SYSTEM_TEST_TMP/calls.log" || fail "the program did not ask the portal for its input server"
! grep -q 'member=NotifyPointer' "$SYSTEM_TEST_TMP/calls.log" ||
    fail "the pointer went through the portal's Notify calls: $(grep -o 'member=NotifyPointer[A-Za-z]*' "$SYSTEM_TEST_TMP/calls.log" | sort | uniq -c)"
stop_spawned "$SPAWNED_GRANTED"
wait_for 10 not window_exists "$(design caption)" || fail "the first start's window stayed"

# The grant remembered: the window comes with no dialog.
start_portal_program REMEMBERED "$program_bus"
window=$(wait_window "$(design caption)" 20) ||
    fail "the second start: no window without an answer (a dialog is waiting?): $(cat "$SYSTEM_TEST_TMP/REMEMBERED.err")"
try_installed REMEMBERED 1203 87 700 300
[ ! -s "$SYSTEM_TEST_TMP/REMEMBERED.err" ] || fail "the second start said: $(cat "$SYSTEM_TEST_TMP/REMEMBERED.err")"
stop_spawned "$SPAWNED_REMEMBERED"

apt_get purge "$CLICKER_PACKAGE"
[ -z "$(installed_version)" ] || [ "$(installed_version)" = "not-installed $CLICKER_DEB_VERSION" ] ||
    fail "after apt-get purge dpkg says '$(installed_version)'"
left=()
for f in "${files[@]}" "/usr/share/doc/$CLICKER_PACKAGE"; do [ ! -e "$layer/root$f" ] || left+=("$f"); done
[ ${#left[@]} -eq 0 ] || fail "left after apt-get purge: ${left[*]}"
echo "PASS: $(basename "$deb") installed with apt on Debian testing (GNOME Shell $(compositor_version gnome-shell))," \
    "started from its menu entry: the dialog granted, the pointer through libei (position exact, $granted_presses clicks)," \
    "the grant remembered at the next start ($RUN_PRESSES clicks); purged, none of its ${#files[@]} files left"
