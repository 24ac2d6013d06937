#!/usr/bin/env bash
# Builds the plug-in, its shaper pack and ts_host in release form, then renders two seconds of a test
# signal (a 440 Hz sine, channel c a semitone above channel c - 1) through the built plug-in, the
# tremolo "Halvane 64X", and prints each output channel's peak and RMS level.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-release.sh
build/release/tools/host/ts_host render build/release/vst3/ts_vst3.vst3 \
  --signal sine:440 --length 2 --rate 48000 --block 512 \
  --out build/release/main-output.wav
