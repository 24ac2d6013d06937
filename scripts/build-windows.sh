#!/usr/bin/env bash
# Builds the plug-in for 64-bit Windows on this Linux machine with MinGW-w64, in build/windows:
# installs the cross compilers and Wine, builds the libraries Debian ships only for Linux, then the
# project. `build-windows.sh --test` also runs the Windows test leg under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh windows
bash scripts/build-windows-deps.sh
jobs=$(nproc)
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTS_WERROR=ON
cmake --build build/windows -j "$jobs"
if [ "${1:-}" = --test ]; then
  ctest --test-dir build/windows --output-on-failure -j "$jobs" --timeout 600
fi
