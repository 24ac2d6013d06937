#!/usr/bin/env bash
# Builds the plug-in in release form and installs it where hosts look for plug-ins:
#   install.sh                  the VST3 bundle into ~/.vst3/, the VST 2.4 library and its pack
#                               into ~/.vst/ (the current user's folders);
#   install.sh --prefix DIR     into DIR/lib/vst3/ and DIR/lib/vst/ (system folders, e.g. /usr/local).
# A bundle or library installed before is replaced whole. Prints every path it writes.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: scripts/install.sh [--prefix DIR]" >&2; exit 2; }
prefix=""
case $# in
  0) ;;
  2) [ "$1" = --prefix ] && [ -n "$2" ] || usage; prefix=$2 ;;
  *) usage ;;
esac
bash scripts/build-release.sh
if [ -n "$prefix" ]; then
  cmake --install build/release --prefix "$prefix"
  exit 0
fi
# The user's folders are not below a prefix, so the files go there directly: each first into a
# temporary folder beside its place, then moved in, so that a host scanning meanwhile never finds a
# half-copied bundle.
put() {
  local from=$1 into=$2 name
  name=$(basename "$from")
  mkdir -p "$into"
  rm -rf "$into/.$name.new"
  cp -a "$from" "$into/.$name.new"
  rm -rf "${into:?}/$name"
  mv "$into/.$name.new" "$into/$name"
  echo "-- Installing: $into/$name"
}
put build/release/vst3/ts_vst3.vst3 "$HOME/.vst3"
put build/release/vst2/ts_vst2.so "$HOME/.vst"
put build/release/vst2/KV_DideduvIdozuvi_x64.tsm "$HOME/.vst"
