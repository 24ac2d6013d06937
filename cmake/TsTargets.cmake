# Helpers that build tests, benchmarks and module packs the same way everywhere.

# Every test's CTest properties; a sanitizer build adds the environment its runtime reads.
set(TS_TEST_PROPERTIES TIMEOUT 600)
if(TS_TEST_ENVIRONMENT)
  list(APPEND TS_TEST_PROPERTIES ENVIRONMENT "${TS_TEST_ENVIRONMENT}")
endif()

# ts_add_display_test(NAME COMMAND ...): a test whose command opens windows or draws (Wine draws
# through an X display), run on an Xvfb display of its own, one such test at a time (xvfb-run -a
# takes the first display number whose lock file is free, which two starting together could both
# take). Labelled `display`. SCREEN_DIR dir: the server keeps its screen in dir/Xvfb_screen0 (an
# XWD picture), for a test that looks at what the X screen shows.
function(ts_add_display_test name)
  cmake_parse_arguments(D "" "SCREEN_DIR" "COMMAND" ${ARGN})
  set(server "-screen 0 1280x1024x24 -nolisten tcp")
  if(D_SCREEN_DIR)
    file(MAKE_DIRECTORY ${D_SCREEN_DIR})
    string(APPEND server " -fbdir ${D_SCREEN_DIR}")
  endif()
  add_test(NAME ${name} COMMAND xvfb-run -a -s "${server}" ${D_COMMAND})
  set_tests_properties(${name} PROPERTIES ${TS_TEST_PROPERTIES} LABELS display RESOURCE_LOCK xvfb_run)
endfunction()

# ts_add_test(NAME [X_DISPLAY] [ENVIRONMENT VAR=VALUE] SOURCES a.cpp ... LIBS lib ...): a
# GoogleTest program registered with CTest, its tests labelled NAME (one program's tests:
# `ctest -L '^NAME$'`). X_DISPLAY: a cross-built program that opens windows or
# draws is a display test. ENVIRONMENT: one variable its Linux runs need, unless a sanitizer's
# runtime has the environment (its allocator and settings are the sanitizer's).
function(ts_add_test name)
  cmake_parse_arguments(T "X_DISPLAY" "ENVIRONMENT" "SOURCES;LIBS" ${ARGN})
  if(NOT TS_BUILD_TESTS)
    # Declared, so that the folder's further settings for it still apply, but never built or run.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # A test program's sources are compiled together, up to eight in one unit: they share their
  # headers (GoogleTest's among them), and parsing those once instead of per file more than halves
  # the tests' compile time. Each file keeps its names to itself (a file whose names would clash
  # with another's wraps them in a namespace of its own). GCC warns of a type of an unnamed
  # namespace used in a type defined outside the main file, as every file of a unit is.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main ${TS_TEST_KEEP_LOADED})
  if(CMAKE_CROSSCOMPILING AND T_X_DISPLAY)
    ts_add_display_test(${name} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --display $<TARGET_FILE:${name}>)
  elseif(CMAKE_CROSSCOMPILING)
    # Under an emulator each start is costly (a Wine start takes about a second): one CTest test per
    # program, which runs all of the program's cases.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${TS_TEST_PROPERTIES})
  else()
    set(properties ${TS_TEST_PROPERTIES} LABELS ${name})
    if(T_ENVIRONMENT AND NOT TS_TEST_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
  endif()
  if(CMAKE_CROSSCOMPILING)
    set_property(TEST ${name} APPEND PROPERTY LABELS ${name})
  endif()
endfunction()

# ts_add_fuzz_target(NAME SOURCES a.cpp ... LIBS lib ... CORPUS dir ...): a fuzz target, a source
# that defines LLVMFuzzerTestOneInput. Every build replays its corpus folders as the test
# NAME_corpus (each file once, through a plain main); a TS_FUZZ build also makes the libFuzzer program
# NAME in build/fuzz/fuzzers, which scripts/fuzz.sh runs (list the target there too).
function(ts_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testing/fuzz_replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${F_CORPUS} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name}_corpus PROPERTIES ${TS_TEST_PROPERTIES} LABELS ${name})
  # ts_fuzz_corpora_test holds scripts/fuzz.sh to the same folders.
  string(REPLACE ";" " " corpus "${F_CORPUS}")
  set_property(GLOBAL APPEND PROPERTY TS_FUZZ_CORPORA "${name} ${corpus}")
  if(TS_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  endif()
endfunction()

# ts_add_benchmark(NAME SOURCES a.cpp ... LIBS lib ...): a Google Benchmark program (not a test).
function(ts_add_benchmark name)
  if(NOT TS_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
endfunction()

# ts_link_entries_only(<target>): a plug-in or pack library shows the host its entry points alone
# (marked by the sources, or listed by the caller) and leaves no symbol undefined. On Windows a DLL
# with no explicit export would export everything, so the automatic export is turned off. On Linux
# every function it calls is bound as it loads (-z now), on the host's thread: bound lazily, the
# first call of each (a filter's first expf) would run the dynamic linker on the audio thread.
function(ts_link_entries_only target)
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--exclude-all-symbols)
  else()
    target_link_options(${target} PRIVATE -Wl,-z,defs -Wl,-z,now -Wl,--exclude-libs,ALL)
  endif()
endfunction()

# ts_strip_for_shipping(<target>): on Windows the binary ships without debug information, which
# is most of an unstripped DLL (the runtimes linked in bring theirs even without -g) and which the
# loader would map with it. It is kept apart in the build tree, out of the bundles and plug-in
# folders users copy: debug/<the binary's path below the build tree>.debug, named by the binary's
# debug link (cmake/strip_for_shipping.cmake). Linux binaries are left as built.
function(ts_strip_for_shipping target)
  if(NOT WIN32)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY} -DBINARY=$<TARGET_FILE:${target}> -DTOP=${PROJECT_BINARY_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/strip_for_shipping.cmake
    VERBATIM)
endfunction()

# ts_add_module_pack(NAME SOURCES a.cpp ... LIBS lib ... [OUTPUT_DIR dir]): a module pack, a
# shared library with the extension "tsm" that exports only MP_GetFactory. It carries its own copy
# of the module SDK (link ts_sdk), hidden visibility, no undefined symbols, and static libraries'
# symbols are kept private. The export list also keeps the standard library's inline variables
# private: some builds (the thread sanitizer's) export them as unique symbols, which bind to other
# libraries' copies and keep the pack loaded after it is closed.
function(ts_add_module_pack name)
  cmake_parse_arguments(P "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".tsm"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(P_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR})
  endif()
  # A Windows DLL exports what is marked for export (MP_PACK_EXPORT) and nothing of the libraries
  # linked into it.
  ts_link_entries_only(${name})
  ts_strip_for_shipping(${name})
  if(NOT WIN32)
    set(exports ${PROJECT_SOURCE_DIR}/cmake/module_pack_exports.map)
    target_link_options(${name} PRIVATE -Wl,--version-script=${exports})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS})
endfunction()

# ts_add_fuzz_corpora_test(): the test that every fuzz target's replay reads the corpus folders
# scripts/fuzz.sh runs it on, so that what the fuzzer starts from is what the suite replays. Called
# once, after every folder has added its targets.
function(ts_add_fuzz_corpora_test)
  get_property(corpora GLOBAL PROPERTY TS_FUZZ_CORPORA)
  string(REPLACE ";" "\n" lines "${corpora}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_corpora.txt "${lines}\n")
  add_test(NAME ts_fuzz_corpora_test
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${PROJECT_SOURCE_DIR}/scripts/fuzz.sh
            -DREPLAYED=${CMAKE_BINARY_DIR}/fuzz_corpora.txt -P ${PROJECT_SOURCE_DIR}/cmake/check_fuzz_corpora.cmake)
endfunction()
