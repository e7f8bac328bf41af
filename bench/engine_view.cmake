# Director overhead per frame: a scene of 50 colour layers drawn by the
# director against a bare GL loop drawing the same quads (headless EGL).
velmora_bench(engine_view_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_view_director.cpp
  LIBS velmora_engine)
