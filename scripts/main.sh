#!/usr/bin/env bash
# Sets up, builds the plug-in, its module packs and tools in release form, then renders two seconds
# of a test signal (a 440 Hz sine, channel c a semitone above channel c - 1) through the built
# plug-in, the tremolo "Halvane 64X" with its shaper pack, with the command-line host and prints each
# output channel's peak and RMS level.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTS_BUILD_BENCHMARKS=OFF
cmake --build build/release -j "$jobs"
build/release/tools/host/ts_host render build/release/vst3/ts_vst3.vst3 \
  --signal sine:440 --length 2 --rate 48000 --block 512 \
  --out build/release/main-output.wav
