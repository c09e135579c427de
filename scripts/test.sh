#!/usr/bin/env bash
# Installs the build dependencies, builds everything (programs, tests, benchmarks) and runs
# every test. CI runs exactly this.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZR2S_BUILD_DIR:-$here/build}"
jobs="${ZR2S_JOBS:-$(nproc)}"

t0=$SECONDS
"$here/scripts/install-deps.sh"
t1=$SECONDS
"$here/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DZR2S_WERROR=ON
t2=$SECONDS

# Tests run under a temporary root; nothing reaches the host's /dev/log or /root.
status=0
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$build/ctest.log" ||
  status=$?
# The phase times, for CI's summary.
printf '%s\n' "install: $((t1 - t0)) s" "build: $((t2 - t1)) s" "ctest: $((SECONDS - t2)) s" |
  tee "$build/phase-times.txt"
exit $status
