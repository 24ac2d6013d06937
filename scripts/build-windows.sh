#!/usr/bin/env bash
# Builds the plug-in for 64-bit Windows on this Linux machine with MinGW-w64, in build/windows:
# installs the cross compilers and Wine, builds the libraries Debian ships only for Linux, then the
# project. `build-windows.sh --test` also runs the Windows test leg under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh windows
bash scripts/build-windows-deps.sh
jobs=$(nproc)
# TS_DEBUG_INFO=OFF in the environment builds without debug information (the test command does).
bash scripts/configure.sh build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTS_WERROR=ON -DTS_DEBUG_INFO="${TS_DEBUG_INFO:-ON}"
cmake --build build/windows -j "$jobs"
if [ "${1:-}" = --test ]; then
  # The Wine prefixes are made once here, not by tests starting side by side that would each make
  # them. One Wine server, started here with its services, serves every program that needs no
  # display (a start of its own would cost each program seconds); it is ended with the leg.
  bash scripts/wine-run.sh cmd.exe /c exit 0
  bash scripts/wine-run.sh --display cmd.exe /c exit 0
  export WINEPREFIX="${WINEPREFIX:-${TS_WINE_PREFIX:-$HOME/.local/share/tessorin-wine}}"
  # A server left by an earlier Wine program (or leg) would refuse to start a persistent one.
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p >/dev/null 2>&1
  bash scripts/wine-run.sh cmd.exe /c exit 0
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # Wine can fail a program for reasons of its own (see wine-run.sh on a drawing program killed as
  # it exited); a program is run a second time only when its first run fails, so a fault of ours
  # still fails the leg.
  ctest --test-dir build/windows --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 --no-tests=error
fi
