#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (with the float-to-int
# check, which GCC leaves out of "undefined") into ./build-sanitize and runs the unit, widget,
# fuzz-replay and system tests there: any report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORE_SANITIZE=address,undefined,float-cast-overflow
cmake --build build-sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -LE e2e -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))"
