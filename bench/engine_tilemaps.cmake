# Tile maps: drawing a 64 x 64 layer against a bare indexed draw of the same
# quads, and reading a 256 x 256 Base64 + gzip map against bare inflation.
velmora_bench(engine_tilemaps_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_tilemaps.cpp
  LIBS velmora_engine)  # zlib comes with the engine
target_include_directories(engine_tilemaps_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)  # Packing.h
