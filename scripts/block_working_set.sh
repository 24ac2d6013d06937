#!/usr/bin/env bash
# The cache lines one instance's host block fetches when a host runs many instances: each block
# of each instance, run one after another on one thread, meets caches the others' blocks have
# filled, and fetches again whatever of its own they pushed out. Counted by callgrind's cache
# simulation, which does not depend on the machine's load: INSTANCES instances (default 16) of the
# built plug-in through ts_block_cost_probe, a last-level cache of 1 MiB (16-way, 64-byte lines,
# smaller than the instances' data together, so every line an instance's block touches is fetched
# again in its next block) and the machine's first-level cache. Prints per instance and block the
# first-level data misses (lines fetched into it: read, written) and the last-level ones (the
# instance's data lines a block touches).
#
#   bash scripts/block_working_set.sh BUILD_FOLDER [FRAMES [INSTANCES]]     (FRAMES default 64)
set -euo pipefail
build=${1:?usage: scripts/block_working_set.sh BUILD_FOLDER [FRAMES [INSTANCES]]}
frames=${2:-64}
instances=${3:-16}
rounds=202 # the first two are not counted; as docs/performance.md counts a single instance at 64
out=$(mktemp /tmp/ts_working_set.XXXXXX)
INSTANCES=$instances valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --cache-sim=yes \
  --LL=1048576,16,64 --callgrind-out-file="$out" \
  "$build/tests/integration/ts_block_cost_probe" "$build/vst3/ts_vst3.vst3" "$frames" "$rounds" >&2
callgrind_annotate "$out" | awk -v blocks=$(((rounds - 2) * instances)) '
  /^Events shown:/ { for (i = 3; i <= NF; ++i) event[i - 2] = $i; next }
  /PROGRAM TOTALS/ {
    n = 0
    for (i = 1; i <= NF; ++i) {
      if ($i ~ /^\(/) continue
      if ($i == "PROGRAM") break
      value[event[++n]] = ($i == "." ? 0 : $i)
      gsub(",", "", value[event[n]])
    }
    printf "per instance block: %.0f instructions; first-level data misses %.0f read, %.0f written; " \
      "last-level %.0f read, %.0f written (%.1f KiB)\n",
      value["Ir"] / blocks, value["D1mr"] / blocks, value["D1mw"] / blocks, value["DLmr"] / blocks,
      value["DLmw"] / blocks, (value["DLmr"] + value["DLmw"]) / blocks * 64 / 1024
  }'
rm -f "$out"
