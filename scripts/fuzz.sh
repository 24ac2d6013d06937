#!/usr/bin/env bash
# Builds every fuzz target of the project with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each one for SECONDS (default 60), starting from
# its corpus folder. Fails on the first finding; the input that failed is kept under
# build/fuzz/findings/<target>/. Once the fault is mended, copy that input into the target's corpus
# folder: the test suite replays every corpus file (the <target>_corpus tests).
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

# One line per target: name, longest input, corpus folders (the first is the one to add to).
targets=(
  "ts_engine_params_fuzz 4096 engine/parameters/fuzz/corpus"
  "ts_inter_thread_que_fuzz 8192 engine/queue/fuzz/corpus"
  "ts_fxp_fuzz 8192 plugin/preset_files/fuzz/seeds/fxp"
  "ts_vstpreset_fuzz 8192 plugin/preset_files/fuzz/seeds/vstpreset"
  "ts_aupreset_fuzz 8192 plugin/preset_files/fuzz/seeds/aupreset"
  "ts_bank_fuzz 8192 plugin/preset_files/fuzz/seeds/bank"
  "ts_preset_head_fuzz 65536 plugin/preset_files/fuzz/seeds/preset_head"
  "ts_file_head_fuzz 65536 plugin/preset_files/fuzz/seeds/file_head"
  "ts_controller_state_fuzz 8192 plugin/protocol/fuzz/seeds/controller_state"
  "ts_parameter_queue_fuzz 16384 plugin/processor/fuzz/seeds/parameter_queue"
  "ts_preset_text_fuzz 65536 plugin/controller/fuzz/seeds/preset_text"
  "ts_entered_text_fuzz 1024 plugin/controller/fuzz/seeds/entered_text"
  "ts_parameter_document_fuzz 65536 plugin/controller/fuzz/seeds/parameter_document resources"
  "ts_evaluator_fuzz 4096 modules/builtin/fuzz/seeds/evaluator"
  "ts_wave_file_fuzz 65536 modules/builtin/fuzz/seeds/wave_file"
  "ts_host_wave_reader_fuzz 65536 modules/builtin/fuzz/seeds/wave_file"
  "ts_command_line_fuzz 4096 modules/builtin/fuzz/seeds/command_line"
  "ts_image_decoding_fuzz 65536 drawing/cairo/fuzz/corpus"
  "ts_jpeg_data_fuzz 65536 drawing/cairo/fuzz/corpus drawing/conformance/pictures"
  "ts_shaper_files_fuzz 8192 packs/shapers/fuzz/corpus"
  "ts_layout_document_fuzz 16384 editor/fuzz/corpus"
  "ts_screen_dpi_fuzz 256 hosting/fuzz/corpus"
  "ts_library_image_fuzz 8192 platform/fuzz/corpus"
  "ts_patch_document_fuzz 65536 modules/builtin/fuzz/corpus resources tests/integration/testdata/shaper_plugin tests/integration/testdata/controller tests/integration/testdata/oversampler_plugin"
)

command -v clang++-14 >/dev/null || bash scripts/setup.sh
bash scripts/configure.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTS_SANITIZE=address -DTS_FUZZ=ON -DTS_BUILD_BENCHMARKS=OFF >/dev/null
names=()
for target in "${targets[@]}"; do
  read -r name _ <<<"$target"
  names+=("$name")
done
cmake --build build/fuzz --target "${names[@]}" -j 4

for target in "${targets[@]}"; do
  read -r name max_len corpus <<<"$target"
  work="build/fuzz/corpus/$name"
  findings="build/fuzz/findings/$name"
  mkdir -p "$work" "$findings"
  echo "== $name: ${seconds} s"
  # New inputs go to the work folder (the first); the corpus folders are only read.
  "build/fuzz/fuzzers/$name" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
    -timeout=20 -print_final_stats=1 -artifact_prefix="$findings/" "$work" $corpus
done
