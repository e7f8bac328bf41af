# The play screen: one game step and one frame of a busy level (40 aircraft,
# scenery, 60 clouds, the HUD and a full command panel), headless, against
# the 1/60 s frame budget.
velmora_bench(bench_game_play SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_play_step.cpp
  LIBS velmora_play velmora_scene velmora_game velmora_engine)
target_compile_definitions(bench_game_play PRIVATE VELMORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_game_play velmora_resources)
