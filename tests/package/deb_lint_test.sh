#!/usr/bin/env bash
# The Debian package as Debian's tools judge it: lintian finds no error or
# warning, the desktop entry and the AppStream metainfo validate; the entry
# starts the installed program by its full path (KWin's rule for the fake
# input interface) with the icon the hicolor theme holds at every size, the
# 32 x 32 one the program's own; and every library the program links comes
# from a package it depends on.
#   deb_lint_test.sh
source "$(dirname "$0")/package_lib.sh"

deb=$(deb_file)
[ "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)" = "$CLICKER_PACKAGE $CLICKER_DEB_VERSION" ] ||
    fail "$deb is '$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)', want '$CLICKER_PACKAGE $CLICKER_DEB_VERSION'"

# lintian says so when run as root; the verdict is the same.
status=0
report=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$report" || true
[ $status -eq 0 ] || fail "lintian: errors or warnings above"

tree=$SYSTEM_TEST_TMP/tree
dpkg-deb -x "$deb" "$tree"
desktop=$tree/usr/share/applications/$CLICKER_APP_ID.desktop
metainfo=$tree/usr/share/metainfo/$CLICKER_APP_ID.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate: see above"
# AppStream 1.0 fails a desktop application without a web site, which the
# program does not have (the package's lintian override says so): that one
# warning is allowed, any other error or warning is not.
validation=$(appstreamcli validate --no-net "$metainfo" 2>&1) || {
    echo "$validation"
    faults=$(grep -E '^[EW]:' <<<"$validation" | grep -v ': url-homepage-missing$' || true)
    [ -z "$faults" ] && grep -q ': url-homepage-missing$' <<<"$validation" || fail "appstreamcli validate: see above"
}
grep -qF "<launchable type=\"desktop-id\">$CLICKER_APP_ID.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $CLICKER_APP_ID.desktop"
grep -qF "<release version=\"$CLICKER_VERSION\"" "$metainfo" || fail "the metainfo names no release $CLICKER_VERSION"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = /usr/bin/Project1 ] || fail "Exec is '$(entry Exec)', want /usr/bin/Project1"
[ -x "$tree/usr/bin/Project1" ] || fail "the package has no /usr/bin/Project1"
[ "$(entry Categories)" = "Utility;" ] || fail "Categories is '$(entry Categories)'"
[ "$(entry X-KDE-Wayland-Interfaces)" = org_kde_kwin_fake_input ] ||
    fail "X-KDE-Wayland-Interfaces is '$(entry X-KDE-Wayland-Interfaces)'"
[ -n "$(entry Name)" ] && [ -n "$(entry Comment)" ] || fail "the entry lacks Name or Comment"

icon=$(entry Icon)
for size in 32 64 128; do
    png=$tree/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
    [ -f "$png" ] || fail "no $size x $size icon $icon in hicolor"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x$size" ] || fail "$png is $(identify -format '%wx%h' "$png")"
    # Every pixel a block of the drawn picture, transparency included.
    convert "$PACKAGE_ROOT/app/MAINICON.ico" -sample "${size}x$size" "PNG32:$SYSTEM_TEST_TMP/drawn.png"
    differ=$(compare -metric AE "$png" "$SYSTEM_TEST_TMP/drawn.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "the $size x $size icon differs from app/MAINICON.ico in $differ pixels"
done

# Each library the program needs, the package that holds it, and that
# package among the dependencies.
depends=$(dpkg-deb -f "$deb" Depends)
# The package names alone, one a line, alternatives included.
depend_names=$(sed -E 's/ *\([^)]*\)//g; s/ *[,|] */\n/g' <<<"$depends")
needed=$(readelf -d "$tree/usr/bin/Project1" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "the program links no shared library?"
resolved=$(ldd "$tree/usr/bin/Project1")
for library in $needed; do
    path=$(awk -v lib="$library" '$1 == lib && $2 == "=>" {print $3}' <<<"$resolved")
    [ -e "$path" ] || fail "$library is not installed here: $resolved"
    owner=$({ dpkg -S "$path" || dpkg -S "$(realpath "$path")"; } 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no package holds $path"
    grep -qxF "$owner" <<<"$depend_names" || fail "$library comes from $owner, which Depends ($depends) lacks"
done
echo "PASS: lintian clean, entry and metainfo valid, icons at 32/64/128, Depends covers: $(echo $needed)"
