mireth_bench(dict_bench ${CMAKE_CURRENT_LIST_DIR}/dict_bench.cpp)
target_link_libraries(dict_bench PRIVATE mireth_dict)
