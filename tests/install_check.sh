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
# The manual pages and the changelog compressed where gzip is installed.
gz=$(command -v gzip >/dev/null && echo .gz || true)
installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
expected="./bin/trifacet ./bin/trifacet-view ./share/doc/trifacet/changelog$gz ./share/doc/trifacet/copyright ./share/man/man1/trifacet-view.1$gz ./share/man/man1/trifacet.1$gz "
[ "$installed" = "$expected" ] || { echo "FAIL: installed files: $installed"; exit 1; }
"${emulator[@]}" "$prefix/bin/trifacet" "$src/examples/two_layers.dxf" "$prefix/house.raw" >"$prefix/stdout.txt"
[ ! -s "$prefix/stdout.txt" ] || { echo "FAIL: output on standard output"; exit 1; }
[ "$(wc -c <"$prefix/house.raw")" = 1088 ] || { echo "FAIL: unexpected RAW size"; exit 1; }
"${emulator[@]}" "$prefix/bin/trifacet-view" "$prefix/house.raw" "$prefix/house.svg"
[ "$(grep -c '<polygon' "$prefix/house.svg")" = 16 ] || { echo "FAIL: unexpected picture"; exit 1; }
echo "ok: installed into a fresh prefix and ran"
