# Sound-effect benchmarks: decoding and first play, cached buffer look-up.
velmora_bench(bench_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_effects.cpp LIBS velmora_sound)
