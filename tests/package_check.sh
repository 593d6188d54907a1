#!/usr/bin/env bash
# Makes the Debian package of the build and checks it with lintian: no
# errors and no warnings.
#
#   package_check.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/*.deb)
# Root is no concern of the package's; lintian only says so.
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
if printf '%s\n' "$report" | grep -qE '^[EW]: '; then
    printf '%s\n' "$report"
    echo "FAIL: lintian reports errors or warnings"
    exit 1
fi
# What the package holds.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort | tr '\n' ' ')
expected="./usr/bin/trifacet ./usr/bin/trifacet-view ./usr/share/doc/trifacet/changelog.gz ./usr/share/doc/trifacet/copyright ./usr/share/man/man1/trifacet-view.1.gz ./usr/share/man/man1/trifacet.1.gz "
[ "$files" = "$expected" ] || { echo "FAIL: the package holds $files"; exit 1; }
echo "ok: lintian is content with $(basename "$deb")"
