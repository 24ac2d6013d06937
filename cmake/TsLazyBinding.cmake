# The system libraries only the editor needs are bound lazily in the plug-in binaries, so that a
# host that never opens the editor never loads them, and in ts_host, so that a render never loads
# its window's (platform/lazy_binding/).
#
# ts_bind_system_libraries_lazily(<target>): the plug-in binary <target> links the stubs of
# ts_lazy_binding in place of every library that ts_link_system_libraries names (Linux only; the
# Windows system DLLs stay as they are). ts_add_vst3_bundle calls it for every bundle.
function(ts_bind_system_libraries_lazily target)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES TS_LAZY_SYSTEM_LIBRARIES ON)
  endif()
endfunction()

# ts_link_system_libraries(<target> <PUBLIC|PRIVATE|INTERFACE> <library>): links <library> (a
# system library's imported target, or ts_linked_binding) to <target>, except into the binaries
# that bind system libraries lazily, which link ts_lazy_binding in its place. The binary being
# linked decides: a generator expression reads its TS_LAZY_SYSTEM_LIBRARIES. <target> itself
# compiles against the library's headers.
function(ts_link_system_libraries target scope library)
  target_link_libraries(${target} ${scope}
    "$<IF:$<BOOL:$<TARGET_PROPERTY:TS_LAZY_SYSTEM_LIBRARIES>>,ts_lazy_binding,${library}>")
endfunction()
