#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the example program
# of examples/consumer against it, once with CMake and once with pkg-config
# and the compiler alone; both must write the RAW bytes of the command line.
#
#   consumer_check.sh BUILD_DIR SOURCE_DIR [CXX [CXXFLAGS [TOOLCHAIN_FILE]]]
#
# The flags and the toolchain file are the build's own (-m32, say).
set -eu
build=$1
src=$2
cxx=${3:-c++}
cxxflags=${4:-}
toolchain=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
drawing=$src/examples/two_layers.dxf
"$prefix/bin/trifacet" "$drawing" "$work/expected.raw"

cmake -S "$src/examples/consumer" -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" ${toolchain:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain"} >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/trifacet_example" "$drawing" "$work/cmake.raw" >/dev/null
cmp "$work/expected.raw" "$work/cmake.raw" || { echo "FAIL: the CMake build wrote other bytes"; exit 1; }

PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name trifacet.pc)")
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
"$cxx" $cxxflags -std=c++17 -O2 -o "$work/bare" "$src/examples/consumer/main.cpp" $(pkg-config --cflags --libs trifacet)
"$work/bare" "$drawing" "$work/bare.raw" >"$work/bare.txt"
cmp "$work/expected.raw" "$work/bare.raw" || { echo "FAIL: the pkg-config build wrote other bytes"; exit 1; }
grep -q "^trifacet $(pkg-config --modversion trifacet): 16 triangles" "$work/bare.txt" ||
    { echo "FAIL: $(cat "$work/bare.txt")"; exit 1; }
echo "ok: built against the installed package with CMake and with pkg-config"
