# Helpers shared by every directory's CMakeLists.txt.

# zr2s_options: what every target of ours compiles and links with (warnings, and the sanitizers
# or fuzzer instrumentation of such a build), carried per target rather than in the global flag
# strings, so that code we do not own keeps its own flags. The zr2s_* functions link it; a target
# made with a plain add_library/add_executable links it itself.
add_library(zr2s_options INTERFACE)
target_compile_options(zr2s_options INTERFACE
  -Wall -Wextra -Wshadow -Wcast-qual -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond>)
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
# lld links the many test programs several times faster than the default linker, with less memory.
find_program(ZR2S_LLD ld.lld)
if(ZR2S_LLD)
  target_link_options(zr2s_options INTERFACE -fuse-ld=lld)
endif()

# zr2s_library(<target> SOURCES <files...> [DEPS <targets...>])
# One static library per directory. Its headers are included by their path from the root of
# their tree ("protocols/dispatch/ProtocolClient.hpp" below core/, "Thread/Thread.hpp" below the
# platform modules), and only by targets that link the library (directly or through a PUBLIC
# dependency): it exports a directory of its own in the build tree that holds nothing but a link
# to its sources under that path. An include against the layer order then fails to compile.
function(zr2s_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  set(core_root "${PROJECT_SOURCE_DIR}/core")
  cmake_path(IS_PREFIX core_root "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE in_core)
  if(in_core)
    file(RELATIVE_PATH include_path "${core_root}" "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    get_filename_component(include_path "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  endif()
  set(include_root "${CMAKE_BINARY_DIR}/include/${target}")
  get_filename_component(link_parent "${include_root}/${include_path}" DIRECTORY)
  file(MAKE_DIRECTORY "${link_parent}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${include_root}/${include_path}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${include_root}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE zr2s_options)
endfunction()

# Parsing GoogleTest, GoogleMock and the standard library is about half of a test file's compile
# time, so every test program takes them from one precompiled header, built once. Position-
# independent code throughout, because the Qt test programs must have it and a precompiled header
# serves only code compiled as it was.
set(ZR2S_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array> <atomic> <chrono> <cstdint> <cstring>
  <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread> <vector>)
function(zr2s_test_use_pch target)
  if(NOT TARGET zr2s_test_pch)
    add_library(zr2s_test_pch OBJECT "${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp")
    target_link_libraries(zr2s_test_pch PRIVATE GTest::gtest GTest::gmock zr2s_options)
    target_compile_options(zr2s_test_pch PRIVATE -fPIC)
    target_precompile_headers(zr2s_test_pch PRIVATE ${ZR2S_TEST_PCH_HEADERS})
  endif()
  # GCC 12 blames array-bounds and stringop-overflow false positives in libstdc++'s inlined
  # string copies on the test once those headers come from a precompiled header (without one, the
  # system header hides them), and a unity unit puts a file's anonymous-namespace fixtures in an
  # included file (subobject-linkage). The product code keeps all three.
  target_compile_options(${target} PRIVATE -fPIC
    "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-subobject-linkage>")
  target_precompile_headers(${target} REUSE_FROM zr2s_test_pch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
endfunction()

# zr2s_test(<target> [OWN_MAIN | SHARED_MAIN] SOURCES <files...> [DEPS <targets...>]
#           [LABELS <labels...>])
# One GoogleTest executable per test directory, registered with CTest. SHARED_MAIN links the
# main of tests/support/TestMain.hpp in place of gtest_main, for a test that must prepare the
# process before GoogleTest starts (signals, a throw-away root, a network namespace); OWN_MAIN
# leaves the main to the test. Every test carries its executable's name as a label, so that a
# run can pick whole suites (`ctest -L test_dispatch`), as the TSan job does, and the LABELS
# given ("tsan": a suite with threads, some of whose tests exist for ThreadSanitizer).
# The suites of the ThreadSanitizer job (scripts/tsan.sh builds this target, then runs `ctest -L tsan`).
add_custom_target(tsan_suites)
function(zr2s_test target)
  cmake_parse_arguments(ARG "OWN_MAIN;SHARED_MAIN" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} zr2s_testsupport GTest::gtest GTest::gmock zr2s_options)
  zr2s_test_use_pch(${target})
  if(ARG_SHARED_MAIN)
    target_link_libraries(${target} PRIVATE zr2s_testmain)
  elseif(NOT ARG_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS ${target})
  if(ARG_LABELS)
    # On the directory: a list would not survive the discovered tests' property line.
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  endif()
  if("tsan" IN_LIST ARG_LABELS)
    add_dependencies(tsan_suites ${target})
  endif()
endfunction()

# zr2s_benchmark(<target> SOURCES <files...> [DEPS <targets...>] [DRIVER] [SMOKE <args...>] [NO_SMOKE])
# Google Benchmark programs, or (DRIVER) a small timing program with its own main. Every program
# is also run once, briefly, as a CTest test labelled "bench", so that a benchmark that is built
# is also known to work: a Google Benchmark program with one iteration per case, a driver with
# the SMOKE arguments (its smallest counts). NO_SMOKE leaves that run out, for a driver whose
# smallest run would cost CI more than a test that already runs the same code.
function(zr2s_benchmark target)
  cmake_parse_arguments(ARG "DRIVER;NO_SMOKE" "" "SOURCES;DEPS;SMOKE" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} zr2s_options)
  if(NOT ARG_DRIVER)
    target_link_libraries(${target} PRIVATE benchmark::benchmark benchmark::benchmark_main)
    set(ARG_SMOKE --benchmark_min_time=0 ${ARG_SMOKE})
  endif()
  if(ZR2S_TESTS AND NOT ARG_NO_SMOKE)
    add_test(NAME bench_smoke.${target} COMMAND ${target} ${ARG_SMOKE})
    set_tests_properties(bench_smoke.${target} PROPERTIES LABELS "bench;${target}")
  endif()
endfunction()

# zr2s_daemon_benchmark(<target> SOURCES <files...> [DEPS <targets...>] [SMOKE <args...>] [NO_SMOKE])
# A timing driver that runs ZR2S-core-sim through the tests' daemon starter and network
# namespace helper; left out, saying so, in a build without the tests.
function(zr2s_daemon_benchmark target)
  cmake_parse_arguments(ARG "NO_SMOKE" "" "SOURCES;DEPS;SMOKE" ${ARGN})
  set(no_smoke)
  if(ARG_NO_SMOKE)
    set(no_smoke NO_SMOKE)
  endif()
  if(NOT (TARGET zr2s_testsupport_daemon AND TARGET ZR2S-core-sim))
    message(STATUS "${target} left out: it takes the daemon starter from the tests (ZR2S_TESTS=ON)")
    return()
  endif()
  zr2s_benchmark(${target}
    SOURCES ${ARG_SOURCES}
    DEPS ${ARG_DEPS} zr2s_testsupport_daemon zr2s_testsupport_net Threads::Threads
    DRIVER SMOKE ${ARG_SMOKE} ${no_smoke})
  add_dependencies(${target} ZR2S-core-sim)
  target_compile_definitions(${target} PRIVATE ZR2S_CORE_SIM="$<TARGET_FILE:ZR2S-core-sim>")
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
