# Web view: a page picture into a texture against a bare upload of the same
# size, and a frame with an idle page shown against one without. Starts its
# own broadway display.
velmora_bench(bench_webview SOURCES ${CMAKE_CURRENT_LIST_DIR}/webview_snapshot.cpp
  LIBS velmora_webkit velmora_eagl)
target_include_directories(bench_webview PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/webkit)
