# Helpers shared by every directory's CMakeLists.txt.

# zr2s_options: what every target of ours compiles and links with (warnings, and the sanitizers
# or fuzzer instrumentation of such a build), carried per target rather than in the global flag
# strings, so that code we do not own keeps its own flags. The zr2s_* functions link it; a target
# made with a plain add_library/add_executable links it itself.
add_library(zr2s_options INTERFACE)
target_compile_options(zr2s_options INTERFACE
  -Wall -Wextra -Wshadow -Wcast-qual -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op>)
if(ZR2S_WERROR)
  target_compile_options(zr2s_options INTERFACE -Werror)
endif()
if(ZR2S_FUZZ)
  # Coverage feedback must come from the libraries under test, not only from the drivers.
  target_compile_options(zr2s_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(ZR2S_SANITIZE)
  target_compile_options(zr2s_options INTERFACE -fsanitize=${ZR2S_SANITIZE} -fno-omit-frame-pointer)
  target_link_options(zr2s_options INTERFACE -fsanitize=${ZR2S_SANITIZE})
endif()

# zr2s_library(<target> SOURCES <files...> [DEPS <targets...>])
# One static library per directory. Headers are included relative to the directory's parent
# (for the platform layer: #include "Thread/Thread.hpp").
function(zr2s_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  get_filename_component(parent "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
  target_include_directories(${target} PUBLIC "${parent}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE zr2s_options)
endfunction()

# zr2s_test(<target> [OWN_MAIN] SOURCES <files...> [DEPS <targets...>])
# One GoogleTest executable per test directory, registered with CTest. OWN_MAIN leaves out
# gtest_main for a test that must prepare the process before GoogleTest starts (its main calls
# testing::InitGoogleTest and RUN_ALL_TESTS). Every test carries its executable's name as a
# label, so that a run can pick whole suites (`ctest -L test_dispatch`), as the TSan job does.
function(zr2s_test target)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} zr2s_testsupport GTest::gtest GTest::gmock zr2s_options)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ZR2S_TESTDATA=${ZR2S_TESTDATA_DIR}" LABELS ${target})
endfunction()

# zr2s_benchmark(<target> SOURCES <files...> [DEPS <targets...>] [DRIVER])
# Google Benchmark programs, or (DRIVER) a small timing program with its own main.
function(zr2s_benchmark target)
  cmake_parse_arguments(ARG "DRIVER" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} zr2s_options)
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
