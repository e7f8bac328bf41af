# Service replies: scripts/fuzz fuzz_kova_xml_reply 300
velmora_fuzz(fuzz_kova_xml_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/kova_xml_reply.cpp LIBS velmora_kova)
# Service toolkit: scripts/fuzz fuzz_kova_json 300
velmora_fuzz(fuzz_kova_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/kova_json.cpp LIBS velmora_kova)
# Message server replies: scripts/fuzz fuzz_kova_message 300
velmora_fuzz(fuzz_kova_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/kova_message.cpp LIBS velmora_kova)
# Links given to the in-app browser: scripts/fuzz fuzz_kova_links 300
velmora_fuzz(fuzz_kova_links SOURCES ${CMAKE_CURRENT_LIST_DIR}/kova_links.cpp LIBS velmora_kova)
