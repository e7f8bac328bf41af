# Foundation runtime: formatting, random streams, autorelease churn and run-loop passes.
velmora_bench(bench_foundation SOURCES ${CMAKE_CURRENT_LIST_DIR}/foundation_runtime.cpp LIBS velmora_foundation)
