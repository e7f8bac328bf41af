# Text layout and drawing into grey bitmaps (FreeType).
velmora_bench(bench_graphics SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_text.cpp LIBS velmora_coregraphics)
