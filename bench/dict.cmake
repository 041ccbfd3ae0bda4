mireth_bench(dict_bench ${CMAKE_CURRENT_LIST_DIR}/dict_bench.cpp)
target_link_libraries(dict_bench PRIVATE mireth_dict)
target_include_directories(dict_bench PRIVATE ${PROJECT_SOURCE_DIR})

# For bench/cli_vs_grep.sh: a collection of short-entry dictionaries, the
# mapped memmem floor that title lookups are held against, and the cost of
# only mapping and reading what a full-text lookup reads.
add_executable(bench_make_dicts ${CMAKE_CURRENT_LIST_DIR}/make_dicts.cpp)
target_include_directories(bench_make_dicts PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_make_dicts PRIVATE mireth_base)
add_executable(bench_mapped_memmem ${CMAKE_CURRENT_LIST_DIR}/mapped_memmem.cpp)
add_executable(bench_mapped_read ${CMAKE_CURRENT_LIST_DIR}/mapped_read.cpp)
