#!/usr/bin/env bash
# Runs a Windows program of the build under Wine (64-bit), in the project's own Wine prefix (made on first
# use), without Wine's debug chatter. CMake runs cross-built tests through this script.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-${TS_WINE_PREFIX:-$HOME/.local/share/tessorin-wine}}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi
exec wine "$@"
