# Service toolkit: scripts/fuzz fuzz_kova_json 300
velmora_fuzz(fuzz_kova_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/kova_json.cpp LIBS velmora_kova)
