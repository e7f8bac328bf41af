# Arbitrary bytes through the audio-file stand-in (libsndfile) and the decoder.
velmora_fuzz(fuzz_sound_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_decode.cpp LIBS velmora_audio)
