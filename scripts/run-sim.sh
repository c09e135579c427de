#!/usr/bin/env bash
# Installs the build dependencies, builds, and starts ZR2S-core-sim on the simulated chassis.
# Its root (the files the daemon sees as /root, /dev/log, /etc...) is state/root in the
# checkout. Press q and Enter (or Ctrl-C) to stop it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"

export ZR2S_ROOT="${ZR2S_ROOT:-$here/state/root}"
mkdir -p "$ZR2S_ROOT"
exec "${ZR2S_BUILD_DIR:-$here/build}/core/app/ZR2S-core-sim"
