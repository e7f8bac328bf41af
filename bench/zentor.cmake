# Zentor: reading and flattening a level-sized file against bare libxml2 SAX.
find_package(LibXml2 REQUIRED)
velmora_bench(bench_zentor SOURCES ${CMAKE_CURRENT_LIST_DIR}/zentor_levelpaths.cpp LIBS velmora_zentor LibXml2::LibXml2)
