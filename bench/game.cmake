# Game model: one game step (advanceAll plus the crash search) for crowds of
# aircraft, against the 1/30 s step of the play controller.
velmora_bench(bench_game SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_model_step.cpp
  LIBS velmora_game velmora_sound velmora_plist)
