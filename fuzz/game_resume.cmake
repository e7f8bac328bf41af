# Resume file: arbitrary bytes as "game_state.plist", restored against a
# fixed level, stored again and played on: scripts/fuzz fuzz_game_resume 300
velmora_fuzz(fuzz_game_resume SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_resume_loader.cpp
  LIBS velmora_game velmora_sound velmora_plist)
