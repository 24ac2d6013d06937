#!/usr/bin/env bash
# Builds everything with a sanitizer (KIND "thread", or "address" for address and undefined
# behaviour) in build/tsan or build/asan and runs the whole test suite under it; a sanitizer report
# fails the test that shows it. Extra arguments go to ctest (-R PATTERN, say).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: scripts/sanitize.sh thread|address [ctest arguments]}
shift
case "$kind" in
  thread) dir=build/tsan ;;
  address) dir=build/asan ;;
  *) echo "KIND must be thread or address" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc)}
bash scripts/configure.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTS_WERROR=ON -DTS_SANITIZE="$kind" \
  -DTS_BUILD_BENCHMARKS=OFF
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 --no-tests=error "$@"
