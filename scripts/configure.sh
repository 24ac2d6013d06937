#!/usr/bin/env bash
# Configures a build folder for Ninja: configure.sh DIR [CMAKE ARGUMENTS...], from the source root.
# CMake cannot switch a folder to another generator, so one configured for another is made anew.
set -euo pipefail
dir=$1
shift
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
  rm -rf "$dir"
fi
cmake -G Ninja -S . -B "$dir" "$@"
