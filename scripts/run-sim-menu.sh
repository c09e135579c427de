#!/usr/bin/env bash
# Builds, starts ZR2S-core-sim on the simulated chassis, waits for its QX3 Ready line, then runs
# ZR2S-menu-sim against it in <build>/menu, where it finds its fonts: in a desktop window when
# there is a display, offscreen otherwise (QT_QPA_PLATFORM overrides). Both share the root in
# state/root, so the menu reads the identity EEPROM the daemon keeps. Closing the menu (or
# Ctrl-C) shuts the daemon down with q.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZR2S_BUILD_DIR:-$here/build}"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"

export ZR2S_ROOT="${ZR2S_ROOT:-$here/state/root}"
mkdir -p "$ZR2S_ROOT"
# Absolute: the menu runs in another directory.
ZR2S_ROOT="$(cd "$ZR2S_ROOT" && pwd)"
if [[ -z "${QT_QPA_PLATFORM:-}" && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
fi

console="$(mktemp -u)"
mkfifo "$console"
log="$ZR2S_ROOT/daemon-console.log"
"$build/core/app/ZR2S-core-sim" <"$console" >"$log" 2>&1 &
daemon=$!
exec 3>"$console"
rm -f "$console"
stop() {
  printf 'q\n' >&3 || true
  wait "$daemon" || true
}
trap stop EXIT

for _ in $(seq 1 600); do
  grep -q "Ready to accept QX3 connections on port 6107!" "$log" 2>/dev/null && break
  kill -0 "$daemon" 2>/dev/null || { echo "ZR2S-core-sim ended; see $log" >&2; exit 1; }
  sleep 0.1
done
grep -q "Ready to accept QX3 connections on port 6107!" "$log" || { echo "no QX3 Ready line; see $log" >&2; exit 1; }

cd "$build/menu"
"$build/menu/ZR2S-menu-sim" "$@"
