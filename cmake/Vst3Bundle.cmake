# ts_add_vst3_bundle(<target> [SOURCES a.cpp ...] LIBS lib ... [RESOURCES f1 f2 ...]
#                    [BUNDLE_NAME name] [OUTPUT_DIR dir])
# Builds a VST3 plug-in: a shared library of the given sources and libraries, with the embedded
# documents RESOURCES, placed in the platform's bundle layout
#   <OUTPUT_DIR>/<name>.vst3/Contents/<arch>-linux/<name>.so     (Linux)
#   <OUTPUT_DIR>/<name>.vst3/Contents/x86_64-win/<name>.vst3    (Windows: a DLL)
# (OUTPUT_DIR defaults to <build>/vst3, name to the target). It links only what it is given: the
# entry points a host looks up come from LIBS (ts_plugin_entry), and so do the classes the factory
# creates (ts_plugin_classes for the processor and controller). The plug-in folder, where module
# packs go, is that Contents/<arch>-... folder; the target property TS_VST3_MODULE_DIR holds it
# and TS_VST3_BUNDLE_DIR the bundle folder. Everything but the exports stays hidden.
function(ts_add_vst3_bundle target)
  cmake_parse_arguments(B "" "BUNDLE_NAME;OUTPUT_DIR" "SOURCES;LIBS;RESOURCES" ${ARGN})
  if(NOT B_BUNDLE_NAME)
    set(B_BUNDLE_NAME ${target})
  endif()
  if(NOT B_OUTPUT_DIR)
    set(B_OUTPUT_DIR ${PROJECT_BINARY_DIR}/vst3)
  endif()
  set(bundle_dir "${B_OUTPUT_DIR}/${B_BUNDLE_NAME}.vst3")
  if(WIN32)
    set(module_dir "${bundle_dir}/Contents/x86_64-win")
    set(suffix ".vst3")
  else()
    set(module_dir "${bundle_dir}/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux")
    set(suffix ".so")
  endif()

  add_library(${target} MODULE ${B_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX "${suffix}"
    OUTPUT_NAME "${B_BUNDLE_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${module_dir}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    TS_VST3_BUNDLE_DIR "${bundle_dir}"
    TS_VST3_MODULE_DIR "${module_dir}")
  ts_link_entries_only(${target})
  ts_strip_for_shipping(${target})
  ts_bind_system_libraries_lazily(${target})
  target_link_libraries(${target} PRIVATE ${B_LIBS})
  if(B_RESOURCES)
    ts_embed_resources(${target} FILES ${B_RESOURCES})
  endif()
endfunction()
