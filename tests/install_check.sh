#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed
# trifacet and trifacet-view on the bundled example.
#
#   install_check.sh BUILD_DIR SOURCE_DIR [EMULATOR...]
set -eu
build=$1
src=$2
shift 2
emulator=("$@")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/trifacet bin/trifacet-view share/man/man1/trifacet.1; do
    [ -f "$prefix/$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done
installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./bin/trifacet ./bin/trifacet-view ./share/man/man1/trifacet.1 " ] ||
    { echo "FAIL: installed files: $installed"; exit 1; }
"${emulator[@]}" "$prefix/bin/trifacet" "$src/examples/two_layers.dxf" "$prefix/house.raw" >"$prefix/stdout.txt"
[ ! -s "$prefix/stdout.txt" ] || { echo "FAIL: output on standard output"; exit 1; }
[ "$(wc -c <"$prefix/house.raw")" = 1088 ] || { echo "FAIL: unexpected RAW size"; exit 1; }
"${emulator[@]}" "$prefix/bin/trifacet-view" "$prefix/house.raw" "$prefix/house.svg"
[ "$(grep -c '<polygon' "$prefix/house.svg")" = 16 ] || { echo "FAIL: unexpected picture"; exit 1; }
echo "ok: installed into a fresh prefix and ran"
