# Helpers shared by every directory's CMakeLists.txt.

# zr2s_library(<target> SOURCES <files...> [DEPS <targets...>])
# One static library per directory. Headers are included relative to the directory's parent
# (for the platform layer: #include "Thread/Thread.hpp").
function(zr2s_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  get_filename_component(parent "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
  target_include_directories(${target} PUBLIC "${parent}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# zr2s_test(<target> [OWN_MAIN] SOURCES <files...> [DEPS <targets...>])
# One GoogleTest executable per test directory, registered with CTest. OWN_MAIN leaves out
# gtest_main for a test that must prepare the process before GoogleTest starts (its main calls
# testing::InitGoogleTest and RUN_ALL_TESTS).
function(zr2s_test target)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} zr2s_testsupport GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ZR2S_TESTDATA=${ZR2S_TESTDATA_DIR}")
endfunction()

# zr2s_benchmark(<target> SOURCES <files...> [DEPS <targets...>] [DRIVER])
# Google Benchmark programs, or (DRIVER) a small timing program with its own main.
function(zr2s_benchmark target)
  cmake_parse_arguments(ARG "DRIVER" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  if(NOT ARG_DRIVER)
    target_link_libraries(${target} PRIVATE benchmark::benchmark benchmark::benchmark_main)
  endif()
endfunction()

# Adds every direct subdirectory that has a CMakeLists.txt, in name order, so that new modules,
# tests and benchmarks join the build by existing.
function(zr2s_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "*")
  list(SORT children)
  foreach(child ${children})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
