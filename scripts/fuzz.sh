#!/usr/bin/env bash
# Fuzzes the collection's readers for SECONDS in all (default 60), when clang is installed: the
# summary reader against its reference reading for two thirds of the time, the collection
# file's reader for the rest. Builds the targets into ./build-fuzz; findings go to
# build-fuzz/findings/. Extra arguments go to libFuzzer (e.g. -fork=4).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed; no fuzzing"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target summary_fuzzer menu_file_fuzzer
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p build-fuzz/findings "$work/summary" "$work/menu"
summary_seconds=$(( seconds * 2 / 3 > 0 ? seconds * 2 / 3 : 1 ))
menu_seconds=$(( seconds - summary_seconds > 0 ? seconds - summary_seconds : 1 ))
# New inputs go to the scratch directory; the seed corpora stay as they are in the repository.
build-fuzz/bin/summary_fuzzer -max_len=12288 -max_total_time="$summary_seconds" \
  -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ "$@" "$work/summary" tests/fuzz/corpus
build-fuzz/bin/menu_file_fuzzer -max_len=4096 -max_total_time="$menu_seconds" \
  -print_final_stats=1 -artifact_prefix=build-fuzz/findings/menu- "$@" "$work/menu" \
  tests/fuzz/menu-corpus
