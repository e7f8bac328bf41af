# The banner slot over the running game: a busy game frame with a flex ad of
# 20 animated views against the same frame without the slot (headless EGL).
velmora_bench(ads_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ads_flex_frame.cpp
  LIBS velmora_ads velmora_play velmora_scene velmora_game velmora_engine)
target_compile_definitions(ads_bench PRIVATE VELMORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(ads_bench velmora_resources)
