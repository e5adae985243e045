#!/usr/bin/env bash
# The Windows zip holds exactly both programs, the README and the licence;
# each program is of its machine, and both programs and the installer carry
# the project's version in their VERSIONINFO, read with the cross toolchain.
# Each installer holds the zip's program of its own machine.
#   windows_files_test.sh
source "$(dirname "$0")/package_lib.sh"

zip=$(dist_file '*-windows.zip')
installers=("$(dist_file '*-windows-x86-setup.exe')" "$(dist_file '*-windows-x64-setup.exe')")
for file in "$zip" "${installers[@]}"; do
    [[ $(basename "$file") == *"-$CLICKER_VERSION-"* ]] || fail "$file does not name version $CLICKER_VERSION"
done

listing=$(unzip -Z1 "$zip" | sort)
want=$(printf '%s\n' LICENSE.txt README.md x64/Project1.exe x86/Project1.exe)
[ "$listing" = "$want" ] || fail "the zip holds:
$listing
want:
$want"

files=$SYSTEM_TEST_TMP/zip
unzip -q "$zip" -d "$files"
cmp -s "$files/LICENSE.txt" "$PACKAGE_ROOT/LICENSE" || fail "the zip's LICENSE.txt is not LICENSE"
cmp -s "$files/README.md" "$PACKAGE_ROOT/README.md" || fail "the zip's README.md is not README.md"

# Each program, its machine and its version.
#   file                format        numeric version
version_numbers=$(tr . , <<<"$CLICKER_VERSION"),0
while read -r exe format; do
    actual=$(x86_64-w64-mingw32-objdump -f "$files/$exe" | sed -n 's/.*file format //p')
    [ "$actual" = "$format" ] || fail "$exe is $actual, want $format"
    read -r numeric product_numeric text product_text <<<"$(pe_versions "$files/$exe")"
    [ "$numeric $product_numeric $text $product_text" = "$version_numbers $version_numbers $CLICKER_VERSION $CLICKER_VERSION" ] ||
        fail "$exe carries version '$numeric $product_numeric $text $product_text', want $CLICKER_VERSION"
    # The PE header's link time is zero: nothing of the build's moment.
    stamp=$(x86_64-w64-mingw32-objdump -p "$files/$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
    [ "$stamp" = "Thu Jan  1 00:00:00 1970" ] || fail "$exe has the link time '$stamp'"
done <<'EOF_TABLE'
x86/Project1.exe pei-i386
x64/Project1.exe pei-x86-64
EOF_TABLE

# What each installer would put on the disk (as 7-Zip unpacks it, with no
# Windows needed): the zip's program of its machine and the licence; no
# stored file times.
for arch in x86 x64; do
    installer=$(dist_file "*-windows-$arch-setup.exe")
    unpacked=$SYSTEM_TEST_TMP/installer-$arch
    7zz x -y -o"$unpacked" "$installer" >/dev/null || fail "7-Zip cannot unpack $installer"
    cmp -s "$unpacked/Project1.exe" "$files/$arch/Project1.exe" || fail "the $arch installer does not hold the zip's $arch/Project1.exe"
    cmp -s "$unpacked/LICENSE.txt" "$PACKAGE_ROOT/LICENSE" || fail "the $arch installer's LICENSE.txt is not LICENSE"
    listing=$(7zz l "$installer" | sed -n '/^-----/,/^-----/p')
    ! grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}' <<<"$listing" || fail "the $arch installer stores file times: $listing"
done

# Each installer is itself of its machine: the x86 one runs on every Windows.
for installer in "${installers[@]}"; do
    read -r numeric product_numeric text product_text <<<"$(pe_versions "$installer")"
    [ "$numeric $product_numeric $text $product_text" = "$version_numbers $version_numbers $CLICKER_VERSION $CLICKER_VERSION" ] ||
        fail "$installer carries version '$numeric $product_numeric $text $product_text', want $CLICKER_VERSION"
done
[ "$(x86_64-w64-mingw32-objdump -f "${installers[0]}" | sed -n 's/.*file format //p')" = pei-i386 ] || fail "the x86 installer is not 32-bit"
[ "$(x86_64-w64-mingw32-objdump -f "${installers[1]}" | sed -n 's/.*file format //p')" = pei-x86-64 ] || fail "the x64 installer is not 64-bit"
rc=$(x86_64-w64-mingw32-windres -i "$files/x86/Project1.exe" -O rc)
for value in "\"ProductName\", \"$CLICKER_NAME\"" "\"FileDescription\", \"$CLICKER_DESCRIPTION\"" "\"CompanyName\", \"$CLICKER_AUTHORS\""; do
    grep -qF "VALUE $value" <<<"$rc" || fail "the program's VERSIONINFO lacks $value"
done
grep -qE "VALUE \"LegalCopyright\", \"Copyright \\(c\\) [0-9]{4} $CLICKER_AUTHORS\"" <<<"$rc" || fail "the program's VERSIONINFO has no copyright line"
echo "PASS: the zip holds both programs, README and licence; each installer holds its program; programs and installers carry version $CLICKER_VERSION"
