# 2D engine: scheduler tick and node-tree walk (CPU side, no GL context).
velmora_bench(engine_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_runtime.cpp
  LIBS velmora_engine)
