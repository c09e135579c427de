#!/usr/bin/env bash
# Runs the tests that draw the menu's screens offscreen and lists the PNGs they wrote to
# <build>/screenshots. usage: scripts/screenshots.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
ctest --test-dir "$build" -L screenshots -j4 --output-on-failure
ls -1 "$build"/screenshots/*.png
