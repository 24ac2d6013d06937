# The libraries' layers. A library may link libraries of its own layer or of a lower one; a link to
# a higher layer fails the configuration, so the folders keep depending only downward. Programs
# (tests, benchmarks, the plug-in and its tools) may link any library; libraries not listed here
# are not checked. Layers are numbered in tens, so a library split in two takes a number between.
#
# Include this file from the top-level CMakeLists.txt: the check runs once every folder is read.
set(TS_LIBRARY_LAYERS
  # Foundations: the platform layer, the module SDK, the engine's utilities and queues.
  ts_platform 0
  ts_platform_posix 0
  ts_platform_windows 0
  ts_platform_testing 0
  ts_lazy_binding 0
  ts_linked_binding 0
  ts_sdk 0
  ts_sdk_test_host 0
  ts_util 0
  ts_queue 0
  ts_vst 0
  ts_vst2_api 0
  # Benchmark support: the ratio reporter every benchmark program shares.
  ts_benchmark_ratio 0
  # The module registry: module types by id, below the engine that makes their modules.
  ts_registry 10
  # The drawing layer (Cairo with Pango on Linux, Direct2D on Windows), above the SDK and the platform
  # layer.
  ts_drawing 10
  ts_drawing_testing 10
  ts_drawing_cairo 10
  ts_drawing_direct2d 10
  ts_drawing_canvas 10
  # The host side of the VST3 layer.
  ts_vst_host 10
  # The shaper pack (built against the SDK alone), one library per role and each with its older
  # build: shapes, factory, legacy GUI, files, DSP modules, shape editor, then the whole pack.
  ts_shapes 2
  ts_shapes_older 2
  ts_shaper_factory 3
  ts_shaper_factory_older 3
  ts_shaper_legacy_gui 4
  ts_shaper_legacy_gui_older 4
  ts_shaper_files 6
  ts_shaper_files_older 6
  ts_shaper_dsp 8
  ts_shaper_dsp_older 8
  ts_shaper_gui_test_host 10
  ts_shaper_shape_editor 12
  ts_shaper_shape_editor_older 12
  ts_shaper_modules 14
  ts_shaper_modules_older 14
  # Window hosting: the window-system forms (X11, Win32), then the drawing frame, platform menus
  # and dialogs and the editor's plug-in view base shared by both.
  ts_hosting_x11 18
  ts_hosting_win32 18
  ts_hosting 20
  ts_hosting_testing 20
  # The engine's events, sample blocks and handles, below the module base that runs them.
  ts_engine_events 15
  # The engine, one library per folder.
  ts_engine_core 20
  ts_engine_testing 20
  ts_allocation_counter 20
  ts_engine_params 30
  ts_engine_voices 40
  ts_engine_automation 50
  ts_engine_master 60
  ts_engine 60
  ts_engine_master_testing 60
  ts_engine_shell 70
  ts_engine_shell_testing 70
  # Modules above the engine: the SDK module adapter, then the built-in modules.
  ts_sdk_adapter 80
  # The built-in modules: the common base and the module test bench, the module families above
  # it, then the registration that links every family.
  ts_builtin_common 84
  ts_builtin_testing 84
  ts_builtin_arithmetic 88
  ts_builtin_mixing 88
  ts_builtin_oscillators 88
  ts_builtin_filters 88
  ts_builtin_envelopes 88
  ts_builtin_delays 88
  ts_builtin_logic 88
  ts_builtin_midi 88
  ts_builtin_files 88
  ts_builtin_shapers 88
  ts_builtin_controls 88
  ts_builtin 90
  ts_builtin_registered 90
  # The plug-in shell: what processor and controller share, the factory, the two sides, then the
  # plug-in's classes joined to the factory.
  ts_plugin_protocol 100
  ts_plugin_factory 100
  ts_plugin_entry 100
  ts_plugin_preset_files 100
  ts_plugin_processor 110
  ts_plugin_controller 110
  # The editor's parts by role, lowest first: the layout document, context menus and cable
  # geometry; the structure view's drawing parts; the view tree with its module views, cables and
  # adorners.
  ts_editor_layout 111
  ts_editor_menus 111
  ts_editor_cables 111
  ts_editor_structure 112
  ts_editor_views 113
  # The editor: the presenters and the plug-in view, above the controller it talks to, the window
  # hosting and its own views.
  ts_editor 120
  ts_editor_testing 120
  ts_plugin_classes 130
  # The VST 2.4 wrapper around the two sides, and its entry points.
  ts_plugin_vst2 120
  ts_plugin_vst2_entry 120
  # Tools above everything they drive.
  ts_host_cli 140
  # The whole-bundle tests' helpers.
  ts_integration_testing 150)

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
