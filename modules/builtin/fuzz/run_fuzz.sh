#!/usr/bin/env bash
# Builds the built-in modules' fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for a bounded time.
#   modules/builtin/fuzz/run_fuzz.sh [seconds per target, default 60] [target ...]
# Targets: evaluator wave_file (all when none is named).
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(evaluator wave_file)
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTS_SANITIZE=address -DTS_FUZZ=ON -DTS_BUILD_BENCHMARKS=OFF >/dev/null
for target in "${targets[@]}"; do
  cmake --build build/fuzz --target "ts_${target}_fuzz" -j 4
  corpus="build/fuzz/corpus/${target}"
  mkdir -p "$corpus"
  "build/fuzz/modules/builtin/ts_${target}_fuzz" -max_total_time="$seconds" -max_len=4096 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "modules/builtin/fuzz/seeds/${target}"
done
