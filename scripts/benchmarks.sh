#!/usr/bin/env bash
# Builds the Release benchmarks and runs every figure docs/performance.md gives, in one run at one
# commit, then prints them as the tables of that page (scripts/benchmark_table.py).
#
#   bash scripts/benchmarks.sh [REPETITIONS]        (default 9; the build folder is build/bench)
#
# Each program runs its repetitions interleaved (--benchmark_enable_random_interleaving), so that
# the two sides of every ratio meet the same load; the ratios are medians of per-repetition ratios
# with their range. The raw output and JSON of each program stay in the folder printed first.
# TS_BENCH_DIR chooses another build folder, TS_BUILD_JOBS the compile jobs (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-9}
dir=${TS_BENCH_DIR:-build/bench}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

bash scripts/configure.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DTS_BUILD_BENCHMARKS=ON >/dev/null
# The instruction probes too, which the page's instruction counts run under callgrind.
cmake --build "$dir" -j "${TS_BUILD_JOBS:-3}" --target ts_halvane_benchmark ts_halvane_load_benchmark \
  ts_host_benchmark ts_engine_master_benchmark ts_editor_benchmark ts_block_cost_probe \
  ts_vectorised_cost_probe >&2

out=$(mktemp -d /tmp/ts_benchmarks.XXXXXX)
# run NAME PROGRAM [ARGUMENTS...]: the program's console output in NAME.txt, its JSON in NAME.json.
run() {
  local name=$1
  shift
  echo "== $name: $*" >&2
  "$@" --benchmark_color=false --benchmark_enable_random_interleaving=true --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json >"$out/$name.txt"
}
run halvane "$dir/tests/integration/ts_halvane_benchmark" --benchmark_repetitions="$repetitions"
run load "$dir/tests/integration/ts_halvane_load_benchmark" --benchmark_repetitions="$repetitions"
run host "$dir/tools/host/ts_host_benchmark" --benchmark_repetitions="$repetitions"
run engine "$dir/engine/master/ts_engine_master_benchmark" --benchmark_repetitions="$repetitions" \
  --benchmark_filter=RunPatch
if command -v xvfb-run >/dev/null; then
  run editor xvfb-run -a "$dir/tests/integration/ts_editor_benchmark" --benchmark_repetitions=5
fi

python3 scripts/benchmark_table.py "$out" "$(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' (modified)')"
