# Showing entries: render + layout against plain layout, on the fake and the
# Qt canvas, and selecting hits in a list of 50000.
if(TARGET mireth_qt)
  mireth_bench(entry_bench ${CMAKE_CURRENT_LIST_DIR}/entry_bench.cpp)
  target_link_libraries(entry_bench PRIVATE mireth_qt mireth_entry mireth_testing mireth_tempdir)
  target_compile_definitions(entry_bench PRIVATE MIRETH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
