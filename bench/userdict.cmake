mireth_bench(userdict_bench ${CMAKE_CURRENT_LIST_DIR}/userdict_bench.cpp)
target_link_libraries(userdict_bench PRIVATE mireth_userdict)
