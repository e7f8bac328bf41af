# One thousand moving sprites in one sprite sheet against a bare GL draw of
# the same quads (headless EGL).
velmora_bench(engine_sprite_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_sprite_sheet.cpp
  LIBS velmora_engine)
