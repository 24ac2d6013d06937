#!/usr/bin/env bash
# Runs a Windows program of the build under Wine (64-bit), in the project's own Wine prefix (made on first
# use), without Wine's debug chatter. CMake runs cross-built tests through this script.
# `wine-run.sh --display PROGRAM ...` runs a program that draws on the X display it is given (an Xvfb
# server of its own): in a second prefix, whose Wine server (and with it the desktop process bound to
# that display) is ended before the program's display goes. One such program runs at a time.
#
# Wine's own service processes (services.exe, winedevice.exe, the desktop's explorer.exe) are started
# by the first program that needs them and live as long as the Wine server does, holding on to that
# program's standard output and error. Were those our caller's pipes, the caller (CTest) would wait
# for them to close long after the program had ended, for as long as other programs kept the server
# alive. So the program writes to files of its own, shown once it ends.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-${TS_WINE_PREFIX:-$HOME/.local/share/tessorin-wine}}"
display=false
if [ "${1:-}" = --display ]; then
  display=true
  shift
  export WINEPREFIX="$WINEPREFIX-display"
  # Direct3D under Wine runs its GL calls on a thread of its own. That thread can still be winding
  # down when the program exits; the Wine server gives it half a second and then kills the whole
  # program, which on a loaded machine failed a drawing program after all its cases had passed
  # (about one run in fourteen). Without the thread, none in 79 runs under the same load or more.
  export WINE_D3D_CONFIG="${WINE_D3D_CONFIG:-csmt=0x0}"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi
out=$(mktemp)
err=$(mktemp)
trap 'cat "$out"; cat "$err" >&2; rm -f "$out" "$err"' EXIT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
if $display; then
  wineserver -k 2>/dev/null || true
  wineserver -w
fi
exit "$status"
