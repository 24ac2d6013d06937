#!/usr/bin/env bash
# Builds the preset file readers' fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for a bounded time.
#   plugin/preset_files/fuzz/run_fuzz.sh [seconds per target, default 60] [target ...]
# Targets: fxp vstpreset aupreset bank (all when none is named).
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fxp vstpreset aupreset bank)
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTS_SANITIZE=address -DTS_FUZZ=ON -DTS_BUILD_BENCHMARKS=OFF >/dev/null
for target in "${targets[@]}"; do
  cmake --build build/fuzz --target "ts_${target}_fuzz" -j 4
  corpus="build/fuzz/corpus/${target}"
  mkdir -p "$corpus"
  "build/fuzz/plugin/preset_files/ts_${target}_fuzz" -max_total_time="$seconds" -max_len=8192 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "plugin/preset_files/fuzz/seeds/${target}"
done
