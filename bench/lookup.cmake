mireth_bench(lookup_bench ${CMAKE_CURRENT_LIST_DIR}/lookup_bench.cpp)
target_link_libraries(lookup_bench PRIVATE mireth_lookup mireth_dict mireth_base)
target_include_directories(lookup_bench PRIVATE ${PROJECT_SOURCE_DIR})
