# Ad server replies: scripts/fuzz fuzz_ads_reply 300
velmora_fuzz(fuzz_ads_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/ads_reply.cpp LIBS velmora_ads)
# Flex ad markup (the builder, downloads faked): scripts/fuzz fuzz_ads_flex_markup 300
velmora_fuzz(fuzz_ads_flex_markup SOURCES ${CMAKE_CURRENT_LIST_DIR}/ads_flex_markup.cpp LIBS velmora_ads)
# The movie action's parameters (pictures, buttons, the page): scripts/fuzz fuzz_ads_movie 300
velmora_fuzz(fuzz_ads_movie SOURCES ${CMAKE_CURRENT_LIST_DIR}/ads_movie.cpp LIBS velmora_ads)
# Search suggestion replies: scripts/fuzz fuzz_ads_suggestions 300
velmora_fuzz(fuzz_ads_suggestions SOURCES ${CMAKE_CURRENT_LIST_DIR}/ads_suggestions.cpp LIBS velmora_ads)
# A landing page's commands and links (URL, then what the page's script
# yields) on the scripted page engine: scripts/fuzz fuzz_ads_page_command 300
velmora_fuzz(fuzz_ads_page_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/ads_page_command.cpp LIBS velmora_ads)
