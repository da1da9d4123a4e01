# Shared compile settings and the test conventions of every component.
#
# Tests: each `*_test.cpp` in a component's tests/ folder is one GoogleTest program labelled
# `unit`; each `*_itest.cpp` is labelled `integration` (loopback peers, real helper programs).
# They link the shared helpers of tests/support, and get the tree's source and build folders
# at run time (HOLLESMIRN_SOURCE_DIR, HOLLESMIRN_BINARY_DIR), not compiled in: an object that
# named its clone's path would miss the compiler cache every other clone shares.

add_library(hollesmirn_warnings INTERFACE)
target_compile_options(hollesmirn_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
  -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # False positive on coroutine frames.
  target_compile_options(hollesmirn_warnings INTERFACE -Wno-mismatched-new-delete)
endif()
if(HOLLESMIRN_WERROR)
  target_compile_options(hollesmirn_warnings INTERFACE -Werror)
endif()

# Asio under clang needs to be told that coroutines are there.
add_library(hollesmirn_asio INTERFACE)
target_compile_definitions(hollesmirn_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
  ASIO_HAS_CO_AWAIT=1 ASIO_HAS_STD_COROUTINE=1)
target_link_libraries(hollesmirn_asio INTERFACE Threads::Threads)

if(HOLLESMIRN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14's function-type check cannot compile coroutine frames.
    add_compile_options(-fno-sanitize=function)
  endif()
  add_link_options(-fsanitize=address,undefined)
  # The programs make LeakSanitizer's check themselves before their quick exit.
  add_compile_definitions(HOLLESMIRN_LEAK_CHECK=1)
endif()

# hollesmirn_add_tests(<prefix> <folder> LIBS <libs...>)
function(hollesmirn_add_tests prefix folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB unit_sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  file(GLOB integration_sources CONFIGURE_DEPENDS "${folder}/*_itest.cpp")
  foreach(source IN LISTS unit_sources integration_sources)
    get_filename_component(stem "${source}" NAME_WE)
    set(target "${prefix}_${stem}")
    add_executable(${target} "${source}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} hollesmirn_test_support GTest::gmock
      GTest::gtest_main hollesmirn_warnings)
    if(source IN_LIST unit_sources)
      set(label unit)
    else()
      set(label integration)
    endif()
    gtest_discover_tests(${target} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${prefix}." TEST_LIST ${target}_TESTS)
    list(APPEND test_lists ${target}_TESTS)
  endforeach()
  # The discovered tests are known only when CTest reads the lists the programs printed, and
  # gtest_discover_tests cannot pass a value holding ";" (two variables): this script, read
  # after those lists, gives every discovered test the two folders.
  set(environment_script "${CMAKE_CURRENT_BINARY_DIR}/${prefix}_tree_environment.cmake")
  file(WRITE "${environment_script}"
    "foreach(test IN LISTS ${test_lists})\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT\n"
    "    \"HOLLESMIRN_SOURCE_DIR=${PROJECT_SOURCE_DIR};HOLLESMIRN_BINARY_DIR=${PROJECT_BINARY_DIR}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_script}")
endfunction()

# hollesmirn_add_fuzzer(<name> <source> LIBS <libs...>): a libFuzzer program, clang only.
function(hollesmirn_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT HOLLESMIRN_FUZZ)
    return()
  endif()
  add_executable(${name} "${source}")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY HOLLESMIRN_FUZZERS ${name})
endfunction()
