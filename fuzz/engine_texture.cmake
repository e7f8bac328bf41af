# Engine textures: what CCTexture2D and CCPVRTexture do with decoded bytes
# beyond the platform decoders (fuzz/graphics_*): the pixel-format
# conversions of every format and the PVR level slicing. No GL context.
#   scripts/fuzz fuzz_engine_texture_image 300
velmora_fuzz(fuzz_engine_texture_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_texture_image.cpp LIBS velmora_engine)
velmora_fuzz(fuzz_engine_texture_pvr SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_texture_pvr.cpp LIBS velmora_engine)
