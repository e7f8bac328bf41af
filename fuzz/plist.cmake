# Property lists and keyed archives: scripts/fuzz fuzz_plist_read 300
velmora_fuzz(fuzz_plist_read SOURCES ${CMAKE_CURRENT_LIST_DIR}/plist_read.cpp LIBS velmora_plist)
velmora_fuzz(fuzz_plist_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/plist_archive.cpp LIBS velmora_plist)
