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
# The library for other programs, and the Python module where it is built
# (TRIFACET_PYTHON_FILE names it).
expected=$(printf '%s\n' ./bin/trifacet ./bin/trifacet-view ./share/doc/trifacet/changelog$gz ./share/doc/trifacet/copyright \
    ./share/doc/trifacet/examples/two_layers.dxf \
    ./share/man/man1/trifacet-view.1$gz ./share/man/man1/trifacet.1$gz \
    ./include/trifacet/trifacet.h ./include/trifacet/version.h ./lib/libtrifacet.a ./lib/pkgconfig/trifacet.pc \
    ./lib/cmake/trifacet/trifacet-config.cmake ./lib/cmake/trifacet/trifacet-config-version.cmake \
    ./lib/cmake/trifacet/trifacet-targets.cmake "./lib/cmake/trifacet/trifacet-targets-*.cmake" \
    ${TRIFACET_PYTHON_FILE:+"./$TRIFACET_PYTHON_FILE"} | LC_ALL=C sort | tr '\n' ' ')
installed=$(cd "$prefix" && find . -type f | sed 's|/trifacet-targets-[a-z]*\.cmake$|/trifacet-targets-*.cmake|' | LC_ALL=C sort | tr '\n' ' ')
[ "$installed" = "$expected" ] || { echo "FAIL: installed files: $installed"; echo "expected: $expected"; exit 1; }
"${emulator[@]}" "$prefix/bin/trifacet" "$src/examples/two_layers.dxf" "$prefix/house.raw" >"$prefix/stdout.txt"
[ ! -s "$prefix/stdout.txt" ] || { echo "FAIL: output on standard output"; exit 1; }
[ "$(wc -c <"$prefix/house.raw")" = 1088 ] || { echo "FAIL: unexpected RAW size"; exit 1; }
"${emulator[@]}" "$prefix/bin/trifacet-view" "$prefix/house.raw" "$prefix/house.svg"
[ "$(grep -c '<polygon' "$prefix/house.svg")" = 16 ] || { echo "FAIL: unexpected picture"; exit 1; }
echo "ok: installed into a fresh prefix and ran"
