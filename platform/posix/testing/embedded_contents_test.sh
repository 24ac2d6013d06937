#!/usr/bin/env bash
# A changed file reaches the binary that embeds it when a compiler cache has seen the build before:
# builds a program embedding one file through ccache, changes the file's contents and builds again,
# in the same folder and in a fresh one, and checks that each program prints what the file holds.
# Usage: embedded_contents_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
command -v ccache >/dev/null || { echo "ccache is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CCACHE_DIR=$work/cache CCACHE_DEPEND=1 CCACHE_NOHASHDIR=1
configure() {
  cmake -G Ninja -S "$source_dir/platform/posix/testing/embed_project" -B "$1" -DTS_SOURCE_DIR="$source_dir" \
    -DTS_EMBEDDED_FILE="$work/document.txt" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
}
expect() {
  cmake --build "$1" >/dev/null
  local got
  got=$("$1/program/print_resource")
  if [ "$got" != "$2" ]; then
    echo "FAILED: $1 embeds \"$got\", the file holds \"$2\""
    exit 1
  fi
}
echo first >"$work/document.txt"
configure "$work/a"
expect "$work/a" first
echo second >"$work/document.txt"
expect "$work/a" second
configure "$work/b"
expect "$work/b" second
echo first >"$work/document.txt"
expect "$work/a" first
