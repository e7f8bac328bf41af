# Cross-promotion text core: the regular-expression cache and template loops.
velmora_bench(bench_promo SOURCES ${CMAKE_CURRENT_LIST_DIR}/promo_text.cpp LIBS velmora_promo)
