# Grid effects and render textures: a full-window node drawn under a 32 x 24
# waves grid against the same node drawn plainly, and a 1024 x 1024 render
# texture read back against a bare glReadPixels of the same size (headless EGL).
velmora_bench(engine_grid_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_grid_effects.cpp
  LIBS velmora_engine)
