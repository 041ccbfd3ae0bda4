# The window: start-up with many dictionaries, and a flood of hits into the
# result list.
mireth_bench(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE mireth_qt mireth_app mireth_tempdir)
