#!/usr/bin/env bash
# Installs the build dependencies, builds everything (programs, tests, benchmarks) and runs
# every test. CI runs exactly this.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZR2S_BUILD_DIR:-$here/build}"
jobs="${ZR2S_JOBS:-$(nproc)}"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DZR2S_WERROR=ON

# Tests run under a temporary root; nothing reaches the host's /dev/log or /root.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$build/ctest.log"
