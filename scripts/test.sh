#!/usr/bin/env bash
# Runs every test: unit, widget (offscreen) and end-to-end (private X servers).
set -euo pipefail
cd "$(dirname "$0")/.."
ctest --test-dir build --output-on-failure -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))"
