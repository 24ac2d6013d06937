# Build options shared by every target.
option(TS_WERROR "Treat compiler warnings as errors" OFF)
set(TS_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (address+undefined) or 'thread'")
# Benchmarks measure the Linux build; the Windows build runs its tests under Wine only.
if(WIN32)
  option(TS_BUILD_BENCHMARKS "Build the Google Benchmark programs" OFF)
else()
  option(TS_BUILD_BENCHMARKS "Build the Google Benchmark programs" ON)
endif()
# libFuzzer builds (clang only; scripts/fuzz.sh configures one): every library carries the fuzzer's
# coverage instrumentation and the fuzz targets are built as libFuzzer programs.
option(TS_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# Debug information costs about a third of the compile time; the test command, which runs on CI's
# two cores, builds without it.
# A user's build (scripts/build-release.sh) needs none of the test packages: without the tests no
# test program, test library or GoogleTest is configured.
option(TS_BUILD_TESTS "Build the tests and what only they use" ON)
option(TS_DEBUG_INFO "Keep debug information in RelWithDebInfo builds" ON)
if(NOT TS_DEBUG_INFO)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# ccache in depend mode: a miss costs the compile alone, not a run of the preprocessor besides (a
# fresh machine, like CI's, misses every time).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER env CCACHE_DEPEND=1 ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_DEPEND=1 ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# On Windows: the math constants (M_PI) glibc gives every C++ program, and no min and max macros
# from windows.h.
if(WIN32)
  add_compile_definitions(_USE_MATH_DEFINES NOMINMAX)
endif()
# Results must match stated values: no contraction into fused multiply-adds, no fast math.
add_compile_options(-ffp-contract=off)
# GCC 12 reports -Wrestrict inside libstdc++'s own std::string code once it inlines deeply (-O3, or
# with the address sanitizer): GCC bug 105329, not a fault of ours.
# At -O3 (Release) it also reports -Wnonnull inside std::vector's own insertion code (a range of
# bytes that may be empty, copied with memmove), which no caller's code can reach.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict $<$<CONFIG:Release>:-Wno-nonnull>)
endif()
if(TS_WERROR)
  add_compile_options(-Werror)
endif()

if(TS_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Through the sanitizers' instrumentation GCC takes calls through member-function pointers for
  # reads of uninitialised values; other builds keep the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  # Memory a system library keeps for the whole process is not a leak of ours (each entry says why).
  set(TS_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp")
  # pixman (under cairo) allocates its implementation tables in a load-time constructor and never
  # frees them. A test that unloads a plug-in would unload pixman with it, leaving blocks that
  # LeakSanitizer can neither trace to a caller nor match to a suppression; the test programs keep
  # it loaded for the whole process, as hosts that draw with cairo themselves do.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TS_PIXMAN REQUIRED pixman-1)
  set(TS_TEST_KEEP_LOADED "-Wl,--push-state,--no-as-needed" ${TS_PIXMAN_LINK_LIBRARIES} "-Wl,--pop-state")
  add_link_options(-fsanitize=address,undefined)
elseif(TS_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # A race report fails the test that shows it. The suppressions name only reports that are not
  # races in this code (each entry says why).
  set(TS_TEST_ENVIRONMENT
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp")
elseif(NOT TS_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TS_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(TS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TS_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
