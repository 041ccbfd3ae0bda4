# The document view on the Qt canvas: layout against QTextLayout, painting
# of long documents.
if(TARGET mireth_qt)
  mireth_bench(qt_docview_bench ${CMAKE_CURRENT_LIST_DIR}/qt_docview_bench.cpp)
  target_link_libraries(qt_docview_bench PRIVATE mireth_qt)
endif()
