# TrueType fonts: load, check the tables the renderer reads, measure and draw.
#   scripts/fuzz fuzz_truetype_font 300
velmora_fuzz(fuzz_truetype_font SOURCES ${CMAKE_CURRENT_LIST_DIR}/truetype_font.cpp LIBS velmora_truetype)
# Regenerates the crafted seed fonts in fuzz/seeds/fuzz_truetype_font.
add_executable(truetype_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/truetype_seeds.cpp)
target_include_directories(truetype_fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
