# Peer messages: arbitrary bytes as a message from the other device, through
# the decoder and the game screen's table (its one source file is built in,
# so the target needs no engine):
# scripts/fuzz fuzz_game_peer_message 300
velmora_fuzz(fuzz_game_peer_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_peer_message.cpp
  ${CMAKE_SOURCE_DIR}/src/game/play/PeerCommands.cpp
  LIBS velmora_game velmora_plist)
