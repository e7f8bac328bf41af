# Shared build settings and helpers for every Velmora target.

add_library(velmora_flags INTERFACE)
target_compile_options(velmora_flags INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  # Float results must not depend on whether the compiler fuses multiply-adds.
  -ffp-contract=off)
target_include_directories(velmora_flags INTERFACE ${CMAKE_SOURCE_DIR}/src)

if(VELMORA_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(velmora_flags INTERFACE ${_san})
  target_link_options(velmora_flags INTERFACE ${_san})
endif()
if(VELMORA_FUZZ)
  # A finding of either sanitizer stops the run and leaves its reproducer,
  # as in the test build: no recovery from undefined behaviour.
  target_compile_options(velmora_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -g
    -fno-sanitize-recover=all)
  target_link_options(velmora_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Adds every immediate child folder of DIR that has a CMakeLists.txt.
function(velmora_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# velmora_library(NAME SOURCES ... [LIBS ...])
function(velmora_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC velmora_flags ${A_LIBS})
endfunction()

# velmora_test(NAME SOURCES ... [LIBS ...])
# One GoogleTest executable; every TEST becomes its own ctest case.
function(velmora_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_flags ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELMORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}"
    VELMORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VELMORA_HOME=${CMAKE_BINARY_DIR}/test-home/${name};SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null")
endfunction()

# velmora_bench(NAME SOURCES ... [LIBS ...])
function(velmora_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_flags ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# velmora_fuzz(NAME SOURCES ... [LIBS ...]): a libFuzzer target.
function(velmora_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_flags ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
