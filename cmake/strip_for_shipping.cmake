# Strips a Windows binary after linking and keeps its debug information apart, in the build tree's
# debug/ folder at the binary's own path below the build tree (debug/vst2/ts_vst2.dll.debug for
# vst2/ts_vst2.dll): one file per binary, whatever other binaries of the same file name the build
# makes elsewhere (test packs carry the shipped pack's name). The binary names it by a debug link,
# whose checksum a debugger compares.
#   cmake -DOBJCOPY=... -DBINARY=... -DTOP=<build tree> -P strip_for_shipping.cmake
file(RELATIVE_PATH relative "${TOP}" "${BINARY}")
if(relative MATCHES "^\\.\\./")
  message(FATAL_ERROR "${BINARY} lies outside the build tree ${TOP}")
endif()
set(kept "${TOP}/debug/${relative}.debug")
get_filename_component(folder "${kept}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${BINARY}" "${kept}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OBJCOPY}" --strip-all "--add-gnu-debuglink=${kept}" "${BINARY}"
                COMMAND_ERROR_IS_FATAL ANY)
