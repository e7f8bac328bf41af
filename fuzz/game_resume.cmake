# Resume file: arbitrary bytes as "game_state.plist", restored against a
# fixed level, stored again and played on: scripts/fuzz fuzz_game_resume 300
velmora_fuzz(fuzz_game_resume SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_resume_loader.cpp
  LIBS velmora_game velmora_sound velmora_plist)
# Its seeds: resume files as the game saves them, of games played on the
# target's level, made into build/fuzz/seeds/fuzz_game_resume with the target.
add_executable(game_resume_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/game_resume_seeds.cpp)
target_link_libraries(game_resume_fuzz_seeds PRIVATE velmora_flags velmora_game velmora_sound velmora_plist)
set(_resume_seeds ${CMAKE_BINARY_DIR}/seeds/fuzz_game_resume)
add_custom_command(
  OUTPUT ${_resume_seeds}/.stamp
  COMMAND game_resume_fuzz_seeds ${_resume_seeds}
  COMMAND ${CMAKE_COMMAND} -E touch ${_resume_seeds}/.stamp
  DEPENDS game_resume_fuzz_seeds
  COMMENT "Making the resume-file fuzz seeds"
  VERBATIM)
add_custom_target(velmora_fuzz_seeds_game_resume DEPENDS ${_resume_seeds}/.stamp)
add_dependencies(fuzz_game_resume velmora_fuzz_seeds_game_resume)
