#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the fuzzers need.
# Later work adds to PACKAGES; both README commands and CI call this script.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build g++ ccache clang lld libclang-rt-14-dev pkg-config clang-format
  # libraries
  libsqlite3-dev libssl-dev libprotobuf-dev protobuf-compiler librapidxml-dev
  qt6-base-dev libgoogle-perftools-dev
  # the menu's fonts: built from these at build time; the mute speaker comes from Symbola
  python3-fonttools fonts-roboto fonts-font-awesome fonts-symbola
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # independent peers the tests check our output against
  rsyslog edid-decode openssl sqlite3 python3 python3-websockets iproute2 util-linux
  redis-server  # reference line-protocol server of the QX3 wire benchmark
)

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi

# One dpkg-query for every package: CI runs this twice (.ci/run, then test.sh), and a query
# per package cost seconds of CPU each time.
declare -A installed=()
while read -r name status; do
  [ "$status" != "install ok installed" ] || installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
