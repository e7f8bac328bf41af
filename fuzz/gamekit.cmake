# The peer link's byte stream: arbitrary bytes from a peer, read as frames
# by either side: scripts/fuzz fuzz_gamekit_peer_stream 300
velmora_fuzz(fuzz_gamekit_peer_stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamekit_peer_stream.cpp
  LIBS velmora_gamekit)
