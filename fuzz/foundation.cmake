# ns::format with arbitrary format strings against a fixed set of arguments.
velmora_fuzz(fuzz_foundation_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/foundation_format.cpp LIBS velmora_foundation)
