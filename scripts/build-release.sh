#!/usr/bin/env bash
# Sets up and builds, in release form in build/release, what a user runs: the VST3 bundle with its
# shaper pack inside, the VST 2.4 library with its copy of the pack, and the command-line host
# ts_host. No test or benchmark is built, and only the packages the build needs are installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build
bash scripts/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DTS_BUILD_BENCHMARKS=OFF -DTS_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target ts_vst3 ts_vst2 KV_DideduvIdozuvi_x64 ts_host
