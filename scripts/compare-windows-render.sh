#!/usr/bin/env bash
# Renders the shipped effect with ts_host of the Linux build and ts_host.exe of the Windows build
# (under Wine), from the same generated input (the host's own integer noise generator, so the input
# itself cannot differ) with the same parameter changes and host blocks, and compares the two
# outputs sample by sample: they must be bit-identical.
#   compare-windows-render.sh [LINUX_BUILD [WINDOWS_BUILD]]   (default build/test, build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build/test}
windows=${2:-build/windows}
out=$windows/render-comparison
mkdir -p "$out"

# Tags as the host lists them: levels 0-63, rates 64-71, depths 72-79, bank shapes 80-83,
# interpolation 84, curve amounts 85-88, curve amount sync 89. Curves, rates, depths, levels and
# interpolation change at samples of their own.
render_args=(--signal noise --channels 64 --frames 144000 --rate 48000 --block 512,173,1024,64 --quiet
  --set 80=0.3@0 --set 82=0.6@0 --set 86=0.4@0 --set 2=0.5@0 --set 66=0.2@12345 --set 75=0.9@30011
  --set 84=0.5@47000 --set 81=0.9@60000 --set 89=1@72000 --set 85=0.2@90000 --set 10=0.6@100003)

"$linux/tools/host/ts_host" render "$linux/vst3/ts_vst3.vst3" --out "$out/linux.wav" "${render_args[@]}"
bash scripts/wine-run.sh "$windows/tools/host/ts_host.exe" render "$windows/vst3/ts_vst3.vst3" \
  --out "$out/windows.wav" "${render_args[@]}"
python3 scripts/compare_renders.py "$out/linux.wav" "$out/windows.wav"
