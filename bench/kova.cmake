# Service toolkit: reading a 1 MiB JSON document against a bare memchr pass
# over it for quotes and backslashes (their ratio is reported).
velmora_bench(bench_kova SOURCES ${CMAKE_CURRENT_LIST_DIR}/kova_json.cpp LIBS velmora_kova)
