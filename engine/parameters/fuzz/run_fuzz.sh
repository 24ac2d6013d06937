#!/usr/bin/env bash
# Builds the DSP-side parameters' fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs it for a bounded time: MIDI for OnMidi, the
# controller's parameter messages and preset XML text.
#   engine/parameters/fuzz/run_fuzz.sh [seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-60}"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTS_SANITIZE=address -DTS_FUZZ=ON -DTS_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz --target ts_engine_params_fuzz -j "$(nproc)"
corpus=build/fuzz/corpus/parameters
mkdir -p "$corpus"
build/fuzz/engine/parameters/ts_engine_params_fuzz -max_total_time="$seconds" -max_len=4096 \
  -rss_limit_mb=2048 -print_final_stats=1 "$corpus" engine/parameters/fuzz/seeds
