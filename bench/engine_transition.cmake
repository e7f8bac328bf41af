# Transitions: a cross-fade frame (two render-texture snapshots blended)
# against drawing the two scenes directly (headless EGL).
velmora_bench(engine_transition_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_transition_crossfade.cpp
  LIBS velmora_engine)
