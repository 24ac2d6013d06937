#!/usr/bin/env bash
# Fails when a tracked C++ file does not match the root .clang-format; prints the files that differ.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
# Batches of files, as many at once as there are cores; the formatter names each file that differs
# in its first message about it ("FILE:LINE:COLUMN: error: ...").
status=0
messages=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" "$formatter" --dry-run --Werror 2>&1 >/dev/null) ||
  status=$?
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$messages" | sort -u)
if [ $status -ne 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
  echo "The formatter failed:"
  echo "$messages"
  exit 1
fi
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "These files do not match .clang-format (bash scripts/check_format.sh --fix formats them):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "Formatting: ${#files[@]} files match .clang-format."
