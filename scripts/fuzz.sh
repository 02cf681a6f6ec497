#!/usr/bin/env bash
# Fuzzes the summary reader against its reference reading for SECONDS (default 60), when clang
# is installed; builds the target into ./build-fuzz. Findings go to build-fuzz/findings/.
# Extra arguments go to libFuzzer (e.g. -fork=4).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed; no fuzzing"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target summary_fuzzer
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p build-fuzz/findings
# New inputs go to the scratch directory; the seed corpus stays as it is in the repository.
build-fuzz/bin/summary_fuzzer -max_len=12288 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/findings/ "$@" "$work" tests/fuzz/corpus
