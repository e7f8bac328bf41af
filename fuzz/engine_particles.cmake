# Particle lists and the inflation of embedded data on arbitrary bytes.
#   scripts/fuzz fuzz_engine_particle_plist 300
#   scripts/fuzz fuzz_engine_inflate 300
velmora_fuzz(fuzz_engine_particle_plist SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_particle_plist.cpp LIBS velmora_engine)
velmora_fuzz(fuzz_engine_inflate SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_inflate.cpp LIBS velmora_engine)
