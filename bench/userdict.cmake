mireth_bench(userdict_bench ${CMAKE_CURRENT_LIST_DIR}/userdict_bench.cpp)
target_link_libraries(userdict_bench PRIVATE mireth_userdict)
# StarDict import and export against gzip; a plain program printing ratios.
add_executable(stardict_bench ${CMAKE_CURRENT_LIST_DIR}/stardict_bench.cpp)
target_link_libraries(stardict_bench PRIVATE mireth_userdict)
