#!/usr/bin/env bash
# Builds the threaded test suites with clang and ThreadSanitizer (no benchmarks, no fuzzers) and
# runs them; any report fails the run. Build directory: $ZR2S_TSAN_BUILD_DIR (default build-tsan).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZR2S_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${ZR2S_JOBS:-$(nproc)}"

# The suites whose code runs on more than one thread (threads, locks, servers, the coordinator,
# the protocol clients, the daemon booting and quitting).
suites=(
  test_Lock test_Thread test_TimerService test_TcpServer test_TcpTunnel test_Log
  test_nodes test_crosspoint test_dispatch test_clients test_tcp test_qx3 test_mount
  test_control test_protocolconfig
  test_system_daemon test_system_qx3 test_system_legacy
)

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZR2S_SANITIZE=thread \
  -DZR2S_BENCH=OFF -DZR2S_FUZZ=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${suites[@]}"

# halt_on_error: the first report ends the test process with a failure.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
labels="$(IFS='|'; echo "^(${suites[*]})\$")"
ctest --test-dir "$build" -L "$labels" -j "$jobs" --output-on-failure --timeout 600 2>&1 |
  tee "$build/ctest-tsan.log"
