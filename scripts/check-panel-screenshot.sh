#!/usr/bin/env bash
# Opens a built plug-in's editor with ts_host, which saves the panel as SCREENSHOT once it is drawn,
# and compares the screenshot with the reference panel REFERENCE (scripts/compare_panels.py).
#   check-panel-screenshot.sh REFERENCE SCREENSHOT TS_HOST_COMMAND...
# TS_HOST_COMMAND is the editor command without --screenshot, for example
# `build/test/tools/host/ts_host editor build/test/vst3/ts_vst3.vst3`, or ts_host.exe of the
# Windows build through scripts/wine-run.sh.
set -euo pipefail
reference=$1
screenshot=$2
shift 2
mkdir -p "$(dirname "$screenshot")"
rm -f "$screenshot"
"$@" --screenshot "$screenshot"
python3 "$(dirname "$0")/compare_panels.py" "$reference" "$screenshot"
