# The window: start-up with many dictionaries, and a flood of hits into the
# result list.
mireth_bench(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE mireth_qt mireth_app mireth_tempdir)
# The dictionary manager's import and browse through the window, against
# the core import and a direct fill of the list.
mireth_bench(user_dict_window_bench ${CMAKE_CURRENT_LIST_DIR}/user_dict_window_bench.cpp)
target_link_libraries(user_dict_window_bench PRIVATE mireth_qt mireth_app mireth_userdict
                                                     mireth_tempdir)
# The window's first title lookup after start against a repeated one.
mireth_bench(window_first_lookup_bench ${CMAKE_CURRENT_LIST_DIR}/window_first_lookup_bench.cpp)
target_link_libraries(window_first_lookup_bench PRIVATE mireth_qt mireth_app mireth_tempdir)
target_include_directories(window_first_lookup_bench PRIVATE ${PROJECT_SOURCE_DIR})
