# The view tree's cost per frame: about 60 views (images, labels, buttons)
# drawn by the window against a bare GL loop drawing the same textured quads
# (headless EGL).
velmora_bench(uikit_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/uikit_views.cpp
  LIBS velmora_uikit)
