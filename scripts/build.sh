#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $ZR2S_BUILD_DIR).
# Extra arguments go to the CMake configure step.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZR2S_BUILD_DIR:-$here/build}"
jobs="${ZR2S_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -G Ninja "$@"
cmake --build "$build" -j "$jobs"
