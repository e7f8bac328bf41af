# Graphics stand-ins: image decoders, PVR headers, text layout.
#   scripts/fuzz fuzz_graphics_png 300
velmora_fuzz(fuzz_graphics_png SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_png.cpp LIBS velmora_coregraphics)
velmora_fuzz(fuzz_graphics_jpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_jpeg.cpp LIBS velmora_coregraphics)
velmora_fuzz(fuzz_graphics_pvr SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_pvr.cpp LIBS velmora_coregraphics)
velmora_fuzz(fuzz_graphics_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_text.cpp LIBS velmora_coregraphics)
# Let the PNG fuzzer past the chunk checksums (libpng then uses chunks with a
# bad CRC instead of refusing them); only in the fuzzing build.
target_compile_definitions(velmora_coregraphics PRIVATE VELMORA_FUZZING_IGNORE_CRC=1)
