# UIKit stand-in: layout files read and built (no owner, no bundle images).
velmora_fuzz(fuzz_uikit_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/uikit_layout.cpp LIBS velmora_uikit)
