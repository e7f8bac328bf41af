# One thousand live particles (update + draw with the quad renderer) against
# a bare GL loop moving and drawing the same quads (headless EGL).
velmora_bench(engine_particles_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_particles.cpp
  LIBS velmora_engine)
