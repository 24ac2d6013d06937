# The libraries' layers. A library may link libraries of its own layer or of a lower one; a link to
# a higher layer fails the configuration, so the folders keep depending only downward. Programs
# (tests, benchmarks, the plug-in and its tools) may link any library; libraries not listed here
# are not checked.
#
# Include this file from the top-level CMakeLists.txt: the check runs once every folder is read.
set(TS_LIBRARY_LAYERS
  # Foundations: the platform layer, the module SDK, the engine's utilities and queues.
  ts_platform 0
  ts_platform_testing 0
  ts_sdk 0
  ts_sdk_test_host 0
  ts_util 0
  ts_queue 0
  ts_vst 0
  ts_vst2_api 0
  # The module registry: module types by id, below the engine that makes their modules.
  ts_registry 1
  # The drawing layer on Cairo and Pango, above the SDK and the platform layer.
  ts_drawing 1
  ts_drawing_testing 1
  # The host side of the VST3 layer, and the shaper pack's modules (built against the SDK alone).
  ts_vst_host 1
  ts_shapes 1
  ts_shapes_older 1
  ts_shaper_modules 1
  ts_shaper_modules_older 1
  ts_shaper_gui_test_host 1
  # Window hosting: the drawing frame, platform menus and dialogs, the editor's plug-in view base.
  ts_hosting 2
  ts_hosting_testing 2
  # The engine, one library per folder.
  ts_engine_core 2
  ts_engine_testing 2
  ts_allocation_counter 2
  ts_engine_params 3
  ts_engine_voices 4
  ts_engine_automation 5
  ts_engine_master 6
  ts_engine 6
  ts_engine_master_testing 6
  ts_engine_shell 7
  ts_engine_shell_testing 7
  # Modules above the engine: the SDK module adapter, then the built-in modules and registration.
  ts_sdk_adapter 8
  ts_builtin 9
  ts_builtin_registered 9
  ts_builtin_testing 9
  # The plug-in shell: what processor and controller share, the factory, the two sides, then the
  # plug-in's classes joined to the factory.
  ts_plugin_protocol 10
  ts_plugin_factory 10
  ts_plugin_entry 10
  ts_plugin_preset_files 10
  ts_plugin_processor 11
  ts_plugin_controller 11
  # The editor: the panel's views, above the controller it talks to and the window hosting.
  ts_editor 12
  ts_editor_testing 12
  ts_plugin_classes 13
  # The VST 2.4 wrapper around the two sides, and its entry points.
  ts_plugin_vst2 12
  ts_plugin_vst2_entry 12
  # Tools above everything they drive.
  ts_host_cli 14)

# The layer of `library` in `out`, or empty when it is not listed.
function(ts_library_layer library out)
  list(FIND TS_LIBRARY_LAYERS ${library} index)
  set(layer "")
  if(index GREATER_EQUAL 0)
    math(EXPR index "${index} + 1")
    list(GET TS_LIBRARY_LAYERS ${index} layer)
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Fails the configuration when a listed library links (directly, in any scope) a listed library of
# a higher layer.
function(ts_check_layers)
  set(violations "")
  list(LENGTH TS_LIBRARY_LAYERS count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 0 ${last} 2)
    list(GET TS_LIBRARY_LAYERS ${index} library)
    if(NOT TARGET ${library})
      continue()
    endif()
    ts_library_layer(${library} layer)
    get_target_property(type ${library} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${library} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    # A static library's private links reach its users as $<LINK_ONLY:name>.
    list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
    list(REMOVE_DUPLICATES links)
    foreach(link IN LISTS links)
      ts_library_layer("${link}" linkedLayer)
      if(NOT linkedLayer STREQUAL "" AND linkedLayer GREATER layer)
        string(APPEND violations "\n  ${library} (layer ${layer}) links ${link} (layer ${linkedLayer})")
      endif()
    endforeach()
  endforeach()
  if(violations)
    message(FATAL_ERROR "A library links a library of a higher layer (cmake/TsLayers.cmake):${violations}")
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ts_check_layers)
