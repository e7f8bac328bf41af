# Engine textures and atlases on a headless OpenGL ES context (Mesa):
# uploading a 1024 x 1024 RGBA image, and drawing 2,000 atlas quads against a
# bare glDrawElements of the same buffers (their ratio is reported).
velmora_bench(engine_texture_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_texture.cpp
  LIBS velmora_engine)
