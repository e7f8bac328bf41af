# Sound when nothing plays (the output device paused against a bare process
# and against a device left running) and the start's time to its first
# frame with the audio contexts made after it and, as before, ahead of it.
velmora_bench(bench_sound_output SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_output.cpp
  LIBS velmora_app velmora_shell velmora_play velmora_game velmora_engine)
target_compile_definitions(bench_sound_output PRIVATE VELMORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_sound_output velmora_resources)
