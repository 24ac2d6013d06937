#!/usr/bin/env bash
# Sets up, builds everything the tests use with warnings as errors and runs the whole test suite:
# the Linux build and its tests, then the Windows leg. `test.sh --linux` stops after the Linux tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
python3 scripts/check_layers.py
jobs=$(nproc)
# The Linux build is optimised as scripts/build-release.sh builds what users run (Release, -O3): the
# compiler's optimisations are tested as they ship. No debug information and no benchmarks, which no
# test uses (both builds, Linux and Windows, must fit CI's time on two cores).
export TS_DEBUG_INFO=OFF
bash scripts/configure.sh build/test -DCMAKE_BUILD_TYPE=Release -DTS_WERROR=ON -DTS_BUILD_BENCHMARKS=OFF
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600 --no-tests=error
if [ "${1:-}" = --linux ]; then
  exit 0
fi
# The Windows leg: the same sources cross-built for 64-bit Windows, warnings as errors, their tests
# run under Wine, and the shipped effect rendered by both builds compared sample for sample.
bash scripts/build-windows.sh --test
bash scripts/compare-windows-render.sh
