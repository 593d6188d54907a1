#!/usr/bin/env bash
# Makes the Debian package of the build and checks it with lintian, pedantic
# where lintian knows how: no errors, warnings or pedantic tags, and, for a
# build with the hardening flags, none of lintian's hardening tags either.
#
#   package_check.sh BUILD_DIR [hardened]
set -eu
build=$1
hardened=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/*.deb)
pedantic=$(lintian --help 2>&1 | grep -q -- --pedantic && echo --pedantic || true)
# Root is no concern of the package's; lintian only says so.
report=$(lintian $pedantic --display-info --tag-display-limit 0 "$deb" 2>&1 |
    grep -v '^running with root privileges' || true)
printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -qE '^[EWP]: '; then
    echo "FAIL: lintian reports errors, warnings or pedantic tags"
    exit 1
fi
if [ "$hardened" = hardened ] && printf '%s\n' "$report" | grep -qE '^.: [^ ]+ hardening-'; then
    echo "FAIL: a program lacks the hardening of the build"
    exit 1
fi
# What the package holds.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort | tr '\n' ' ')
expected="./usr/bin/trifacet ./usr/bin/trifacet-view ./usr/share/doc/trifacet/changelog.gz ./usr/share/doc/trifacet/copyright ./usr/share/doc/trifacet/examples/two_layers.dxf ./usr/share/man/man1/trifacet-view.1.gz ./usr/share/man/man1/trifacet.1.gz "
[ "$files" = "$expected" ] || { echo "FAIL: the package holds $files"; exit 1; }
# The example is the drawing the README converts.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/trifacet/examples/two_layers.dxf |
    cmp -s - "$(dirname "$0")/../examples/two_layers.dxf" || { echo "FAIL: the example differs"; exit 1; }
echo "ok: lintian${pedantic:+ $pedantic} is content with $(basename "$deb")"
