# Peer messages: arbitrary bytes as a message from the other device:
# scripts/fuzz fuzz_game_peer_message 300
velmora_fuzz(fuzz_game_peer_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_peer_message.cpp
  LIBS velmora_game velmora_plist)
