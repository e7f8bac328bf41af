# The banner slot over a running screen: a frame of 60 views with a flex ad
# of 20 animated views against the same frame without the ad (headless EGL).
velmora_bench(ads_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ads_flex_frame.cpp
  LIBS velmora_ads)
