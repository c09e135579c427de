#!/usr/bin/env bash
# Installs the build dependencies, builds everything (programs, tests, benchmarks) and runs
# every test. CI runs exactly this.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZR2S_BUILD_DIR:-$here/build}"
jobs="${ZR2S_JOBS:-$(nproc)}"
# shellcheck source=SCRIPTDIR/timing.sh
source "$here/scripts/timing.sh"

# The phase times (name, wall s, CPU s), for CI's summary; kept outside the build directory
# until it exists.
times_file="$(mktemp)"
status=0
timed "$times_file" install "$here/scripts/install-deps.sh" &&
  timed "$times_file" build "$here/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DZR2S_WERROR=ON || status=$?

# Tests run under a temporary root; nothing reaches the host's /dev/log or /root.
run_ctest() { ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$build/ctest.log"; }
[ $status -ne 0 ] || timed "$times_file" ctest run_ctest || status=$?

mkdir -p "$build"
mv "$times_file" "$build/phase-times.txt"
timing_header "scripts/test.sh"
while IFS=$'\t' read -r name wall cpu; do timing_row "$name" "$wall" "$cpu"; done <"$build/phase-times.txt"
exit $status
