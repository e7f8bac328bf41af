# Shared build settings and helpers for every Velmora target.

add_library(velmora_flags INTERFACE)
target_compile_options(velmora_flags INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  # Float results must not depend on whether the compiler fuses multiply-adds.
  -ffp-contract=off)
target_include_directories(velmora_flags INTERFACE ${CMAKE_SOURCE_DIR}/src)

if(VELMORA_SANITIZE)
  # No vptr check: the standard library's templates instantiated here take
  # over the same symbols in libraries built without RTTI (WebKit's
  # JavaScriptCore releasing its shared pointers), where the check reports
  # every call as a wrong dynamic type and stops the program.
  set(_san -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(velmora_flags INTERFACE ${_san})
  target_link_options(velmora_flags INTERFACE ${_san})
  # The test build keeps the tree free of warnings: any warning fails it.
  target_compile_options(velmora_flags INTERFACE -Werror)
  # Line tables only (comes after CMake's -g, so it wins): the sanitizers'
  # reports keep function, file and line of every frame, and the objects,
  # without the full description of every type and variable, are a quarter
  # smaller, compile a little faster and link faster.
  target_compile_options(velmora_flags INTERFACE -g1)
  # Programs are linked at a fixed address: a position-independent test
  # program carries millions of relative relocations here (over three
  # million in the largest), which the loader applied at every start of
  # every test, before the first test line ran.
  target_link_options(velmora_flags INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # LLVM's linker links these large programs in a quarter of the default
  # one's time.
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VELMORA_HAVE_LLD)
  if(VELMORA_HAVE_LLD)
    target_link_options(velmora_flags INTERFACE -fuse-ld=lld)
  else()
    message(STATUS "lld not found (scripts/install-deps installs it): linking with the default linker")
  endif()
endif()
if(VELMORA_TSAN)
  if(VELMORA_SANITIZE)
    message(FATAL_ERROR "VELMORA_TSAN and VELMORA_SANITIZE cannot be combined")
  endif()
  target_compile_options(velmora_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(velmora_flags INTERFACE -fsanitize=thread)
endif()
if(VELMORA_FUZZ)
  # A finding of either sanitizer stops the run and leaves its reproducer,
  # as in the test build: no recovery from undefined behaviour.
  # -O1 and line tables only (after the build type's -O2 -g, so they win):
  # findings still name file and line; the objects are a third smaller and
  # compile a little faster than at -O2 -g.
  target_compile_options(velmora_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all -O1 -gline-tables-only)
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

# The sanitized builds compile the standard library's most used headers once
# into velmora_lib_pch, which every velmora_library takes: a sanitized build
# spent about a second of each file's compile time parsing them. A
# precompiled header is used only where the same macros are defined as when
# it was made, so every library takes -pthread (which defines _REENTRANT),
# as some get it from the libraries they use.
set(VELMORA_STD_PCH
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint>
  <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory>
  <mutex> <optional> <set> <span> <sstream> <string> <string_view> <thread>
  <utility> <vector>)
if(VELMORA_SANITIZE OR VELMORA_TSAN)
  add_library(velmora_lib_pch STATIC ${CMAKE_SOURCE_DIR}/src/pch.cpp)
  target_link_libraries(velmora_lib_pch PRIVATE velmora_flags)
  target_compile_options(velmora_lib_pch PRIVATE -pthread)
  target_precompile_headers(velmora_lib_pch PRIVATE ${VELMORA_STD_PCH})
endif()

# velmora_library(NAME SOURCES ... [LIBS ...])
function(velmora_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC velmora_flags ${A_LIBS})
  if(TARGET velmora_lib_pch)
    target_precompile_headers(${name} REUSE_FROM velmora_lib_pch)
    target_compile_options(${name} PRIVATE -pthread)
  endif()
endfunction()

# The ctest labels of the tests defined in the current folder: one per folder
# name below tests/ ("platform;audio" for tests/platform/audio), so that
# `ctest -L engine` runs the engine's tests and `ctest -L audio` the audio
# stand-in's.
function(velmora_test_labels out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" labels "${rel}")
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()

# Programs take the web page module ("velmora-webkit.so", built at the top
# of the build folder) only from beside themselves: a folder of test or
# benchmark programs gets a link to the build's.
function(velmora_web_module_beside)
  set(link ${CMAKE_CURRENT_BINARY_DIR}/velmora-webkit.so)
  if(NOT CMAKE_CURRENT_BINARY_DIR STREQUAL CMAKE_BINARY_DIR AND NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${CMAKE_BINARY_DIR}/velmora-webkit.so ${link} SYMBOLIC)
  endif()
endfunction()

# The headers that nearly every test file parses (GoogleTest, GoogleMock and
# the standard library's most used), compiled once into velmora_test_pch and
# taken by every test program (velmora_test): parsing them was about a
# fifth of a test file's compile time (most of the rest is code generation
# with the sanitizers).
function(velmora_test_pch)
  add_library(velmora_test_pch STATIC ${CMAKE_SOURCE_DIR}/tests/support/pch.cpp)
  target_link_libraries(velmora_test_pch PRIVATE velmora_flags GTest::gtest GTest::gmock)
  # A precompiled header is used only where the same macros are defined as
  # when it was made: some test programs get -pthread (which defines
  # _REENTRANT) from the libraries they use, so every one takes it.
  target_compile_options(velmora_test_pch PRIVATE -pthread)
  target_precompile_headers(velmora_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> ${VELMORA_STD_PCH})
endfunction()

# velmora_test(NAME SOURCES ... [LIBS ...])
# One GoogleTest executable; every TEST becomes its own ctest case, labelled
# by the test's folder (velmora_test_labels). Every test can include the
# shared helpers of tests/support as "support/...".
function(velmora_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_flags ${A_LIBS} velmora_test_main GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_precompile_headers(${name} REUSE_FROM velmora_test_pch)
  target_compile_options(${name} PRIVATE -pthread)
  target_compile_definitions(${name} PRIVATE
    VELMORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}"
    VELMORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
  velmora_web_module_beside()
  if(VELMORA_TSAN)
    # The ThreadSanitizer options and suppressions are built in.
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/tsan_defaults.cpp)
  endif()
  if(VELMORA_SANITIZE)
    # tests/support/run-test sets the sanitizer options every test needs
    # (see there why).
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/run-test)
  endif()
  velmora_test_labels(labels)
  set_property(DIRECTORY APPEND PROPERTY LABELS ${labels})
  # One value only: gtest_discover_tests splits a value holding ';' into
  # several properties. The audio drivers are chosen by the tests' main
  # (tests/support/test_main.cpp). Listing the tests of a sanitized binary
  # takes more than the default 5 s on a busy machine.
  # Under ThreadSanitizer GLib's slice allocator is turned off (see
  # tests/tsan_defaults.cpp).
  set(environment_changes "")
  if(VELMORA_TSAN)
    set(environment_changes "G_SLICE=set:always-malloc")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELMORA_HOME=${CMAKE_BINARY_DIR}/test-home/${name}"
               ENVIRONMENT_MODIFICATION "${environment_changes}")
endfunction()

# velmora_bench(NAME SOURCES ... [LIBS ...])
function(velmora_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_flags ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  velmora_web_module_beside()
endfunction()

# velmora_fuzz(NAME SOURCES ... [LIBS ...]): a libFuzzer target.
function(velmora_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_flags ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
