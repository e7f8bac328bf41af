# Tile maps: TMX files (with an external tileset and a tile image beside
# them) and TGA map images on arbitrary bytes.
#   scripts/fuzz fuzz_engine_tmx 300
#   scripts/fuzz fuzz_engine_tga 300
velmora_fuzz(fuzz_engine_tmx SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_tmx.cpp LIBS velmora_engine)
velmora_fuzz(fuzz_engine_tga SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_tga.cpp LIBS velmora_engine)
