#!/usr/bin/env bash
# Opens a built plug-in's editor with ts_host, which saves the panel as SCREENSHOT once it is drawn,
# and compares the screenshot with the reference panel REFERENCE (scripts/compare_panels.py). First
# a run whose time ends before the panel can have settled: it must save the panel as it shows by
# then or fail with a message, never end with exit status 0 and no file. With `--screen
# SCREEN_FILE` (the screen file of the Xvfb server the editor draws on) the panel saved must also
# have been on the X screen (scripts/panel_on_screen.py).
#   check-panel-screenshot.sh [--screen SCREEN_FILE] REFERENCE SCREENSHOT TS_HOST_COMMAND...
# TS_HOST_COMMAND is the editor command without --screenshot, for example
# `build/test/tools/host/ts_host editor build/test/vst3/ts_vst3.vst3`, or ts_host.exe of the
# Windows build through scripts/wine-run.sh.
set -euo pipefail
screen=""
if [ "$1" = --screen ]; then
  screen=$2
  shift 2
fi
reference=$1
screenshot=$2
shift 2
mkdir -p "$(dirname "$screenshot")"
rm -f "$screenshot"
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
if "$@" --seconds 0.001 --screenshot "$screenshot" 2>"$errors"; then
  if [ ! -s "$screenshot" ]; then
    echo "ts_host editor --seconds 0.001 ended with exit status 0 without writing $screenshot" >&2
    exit 1
  fi
elif ! grep -q "not written" "$errors"; then
  echo "ts_host editor --seconds 0.001 failed without saying the screenshot was not written:" >&2
  cat "$errors" >&2
  exit 1
fi
rm -f "$screenshot"
if [ -n "$screen" ]; then
  python3 "$(dirname "$0")/panel_on_screen.py" "$screen" "$screenshot" "$@" --screenshot "$screenshot"
else
  "$@" --screenshot "$screenshot"
fi
python3 "$(dirname "$0")/compare_panels.py" "$reference" "$screenshot"
