# Level data: the airport-file readers (and the level check on what they
# accept) on arbitrary bytes.
velmora_fuzz(fuzz_game_level SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_level_reader.cpp LIBS velmora_game)
