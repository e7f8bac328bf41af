# TrueType text: a 200-character paragraph measured and drawn into a 512 x 256
# grey bitmap, against FreeType rendering the same glyphs at the same
# positions with no layout (their ratio is reported).
velmora_bench(truetype_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/truetype_text.cpp LIBS velmora_truetype)
