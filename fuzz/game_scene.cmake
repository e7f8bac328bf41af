# Game scene: sprite definitions (a property list, its "{x, y}" strings,
# frames and flags) on arbitrary bytes.
velmora_fuzz(fuzz_game_scene_sprites SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_scene_sprites.cpp LIBS velmora_scene)
