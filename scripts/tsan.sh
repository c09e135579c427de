#!/usr/bin/env bash
# Builds the threaded test suites (CTest label "tsan") with clang and ThreadSanitizer, no
# benchmarks and no fuzzers, and runs them; any report fails the run. The daemon's system test
# is among them, so ZR2S-core-sim is instrumented too. Build directory: $ZR2S_TSAN_BUILD_DIR
# (default build-tsan). An argument "build" or "run" does only that half.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZR2S_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${ZR2S_JOBS:-$(nproc)}"
step="${1:-all}"

# -O1 with line tables only: reports keep file and line, and the build costs about half of
# -O2 -g.
flags="-O1 -gline-tables-only"
if [ "$step" != run ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZR2S_SANITIZE=thread \
    -DZR2S_BENCH=OFF -DZR2S_FUZZ=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target tsan_suites
fi
[ "$step" != build ] || exit 0

# halt_on_error: the first report ends the process (test or daemon) with a failure.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --test-dir "$build" -L '^tsan$' -j "$jobs" --output-on-failure --timeout 600 2>&1 |
  tee "$build/ctest-tsan.log"
