#!/usr/bin/env bash
# Sets up, builds everything with warnings as errors and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
python3 scripts/check_layers.py
jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTS_WERROR=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600
# The Windows leg: the same sources cross-built for 64-bit Windows, warnings as errors, their tests
# run under Wine, and the shipped effect rendered by both builds compared sample for sample.
bash scripts/build-windows.sh --test
bash scripts/compare-windows-render.sh
