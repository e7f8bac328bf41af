# Cross-promotion text core: scripts/fuzz fuzz_promo_json 300,
# scripts/fuzz fuzz_promo_template 300
velmora_fuzz(fuzz_promo_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/promo_json.cpp LIBS velmora_promo)
velmora_fuzz(fuzz_promo_template SOURCES ${CMAKE_CURRENT_LIST_DIR}/promo_template.cpp LIBS velmora_promo)
# The command bridge: scripts/fuzz fuzz_promo_dispatch 300
velmora_fuzz(fuzz_promo_dispatch SOURCES ${CMAKE_CURRENT_LIST_DIR}/promo_dispatch.cpp LIBS velmora_promo)
