#!/usr/bin/env bash
# Builds every libFuzzer target with clang (AddressSanitizer and UBSan) and runs each one
# briefly from its seed corpus. Seconds per target: $ZR2S_FUZZ_SECONDS (default 20). An argument
# "build" or "run" does only that half.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZR2S_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${ZR2S_FUZZ_SECONDS:-20}"
jobs="${ZR2S_JOBS:-$(nproc)}"
step="${1:-all}"

# -O1 with line tables only: findings keep file and line, at about half the build of -O2 -g.
flags="-O1 -gline-tables-only"
if [ "$step" != run ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZR2S_SANITIZE="address,undefined" \
    -DZR2S_TESTS=OFF -DZR2S_BENCH=OFF -DZR2S_FUZZ=ON >/dev/null
  cmake --build "$build" --target fuzz_all -j "$jobs"
fi
[ "$step" != build ] || exit 0

# A sanitizer report must fail the run: UBSan goes on after printing unless told to stop (ASan
# halts by default). The caller's other settings are kept; these two come last and win.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"

# run_one <fuzzer>: one target from its seeds; its log in $build/<name>.log, "ok" or "FAILED" in
# $build/<name>.result.
run_one() {
  local fuzzer=$1 name corpus seeds edids result=ok
  name="$(basename "$fuzzer")"
  corpus="$(mktemp -d)"
  # Seeds: the directory's corpus/, or corpus-<name without fuzz_>/ for one of several targets.
  seeds="$here/fuzz/$(basename "$(dirname "$fuzzer")")/corpus"
  [ -d "$seeds-${name#fuzz_}" ] && seeds="$seeds-${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  # The EDID codec starts from real displays' EDIDs, copied from the shared test data.
  edids="$here/../shared/testdata/edid-real"
  if [ "$name" = fuzz_edid ] && [ -d "$edids" ]; then
    cp "$edids"/*.bin "$corpus"/
  fi
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" \
    >"$build/$name.log" 2>&1 || result=FAILED
  echo "$result" >"$build/$name.result"
  rm -rf "$corpus"
}

# One target per job slot: each fuzzer is a single process, so the run takes the targets'
# seconds divided by the slots.
mapfile -t fuzzers < <(find "$build/fuzz" -maxdepth 2 -type f -executable -name 'fuzz_*' | sort)
for fuzzer in "${fuzzers[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz: $(basename "$fuzzer") for ${seconds}s"
  run_one "$fuzzer" &
done
wait

status=0
for fuzzer in "${fuzzers[@]}"; do
  name="$(basename "$fuzzer")"
  if [ "$(cat "$build/$name.result" 2>/dev/null)" != ok ]; then
    echo "fuzz: $name FAILED"; tail -40 "$build/$name.log"; status=1
  fi
done
exit $status
