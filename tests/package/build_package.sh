#!/usr/bin/env bash
# Builds the Debian package from the build tree into OUT_DIR, for the package tests.
# Needs no network and no root; nothing is installed on the machine.
#   build_package.sh BUILD_DIR OUT_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}"; exit 1; }
echo "package: ${debs[0]} ($(du -k "${debs[0]}" | cut -f1) KB)"
