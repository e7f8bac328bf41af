# Zentor: the XML framework with its delegating readers and SVG path data.
velmora_fuzz(fuzz_zentor_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/zentor_xml.cpp LIBS velmora_zentor)
velmora_fuzz(fuzz_zentor_pathdata SOURCES ${CMAKE_CURRENT_LIST_DIR}/zentor_pathdata.cpp LIBS velmora_zentor)
