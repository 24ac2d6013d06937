#!/usr/bin/env bash
# Sets up, builds the plug-in, its module packs and tools in release form and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
echo "Built everything under build/release; there is no main job to run yet."
