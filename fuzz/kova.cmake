# Service replies: scripts/fuzz fuzz_kova_xml_reply 300
velmora_fuzz(fuzz_kova_xml_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/kova_xml_reply.cpp LIBS velmora_kova)
