# The SDK module adapter and module-pack loading, part of the registry library: pack types and the
# built-in SDK types make their engine modules through the adapter.
target_sources(ts_registry PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/module_pack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdk_host_iterators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdk_module_creation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_plugin3.cpp)

# Test packs, built apart with their own copy of the SDK and placed beside the tests that load
# them (a pack is looked for in the folder of the binary that loads it).
ts_add_module_pack(ts_adapter_test_pack
  SOURCES testing/adapter_test_pack.cpp LIBS ts_sdk OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
ts_add_module_pack(ts_adapter_old_factory_pack
  SOURCES testing/adapter_test_pack.cpp LIBS ts_sdk OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(ts_adapter_old_factory_pack PRIVATE TS_OLDER_FACTORY_ONLY)
ts_add_module_pack(ts_adapter_no_export_pack
  SOURCES testing/no_export_pack.cpp OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})

ts_add_test(ts_sdk_adapter_test
  SOURCES ug_plugin3_test.cpp
  LIBS ts_registry ts_engine_testing ts_sdk)

ts_add_test(ts_module_pack_test
  SOURCES module_pack_test.cpp
  LIBS ts_registry ts_engine_master_testing)
set_target_properties(ts_module_pack_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(ts_module_pack_test ts_adapter_test_pack ts_adapter_old_factory_pack ts_adapter_no_export_pack)
target_compile_definitions(ts_module_pack_test PRIVATE
  TS_ADAPTER_TEST_PACK_PATH="$<TARGET_FILE:ts_adapter_test_pack>")
ts_embed_resources(ts_module_pack_test FILES testdata/packs/database.ts.xml)

# Counts global allocations, so it is a program of its own.
ts_add_test(ts_sdk_adapter_allocation_test
  SOURCES ug_plugin3_allocation_test.cpp
  LIBS ts_registry ts_engine_testing ts_allocation_counter)
