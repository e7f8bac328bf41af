# The bitmap-font descriptor (".fnt") reader on arbitrary bytes.
#   scripts/fuzz fuzz_engine_font 300
velmora_fuzz(fuzz_engine_font SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_font_reader.cpp LIBS velmora_engine)
