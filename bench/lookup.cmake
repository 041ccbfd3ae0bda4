mireth_bench(passage_bench ${CMAKE_CURRENT_LIST_DIR}/passage_bench.cpp)
target_link_libraries(passage_bench PRIVATE mireth_lookup)
target_include_directories(passage_bench PRIVATE ${PROJECT_SOURCE_DIR})
