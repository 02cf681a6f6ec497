#!/usr/bin/env bash
# Starts the menu inside the bundled demo collection, so that every letter starts something.
set -euo pipefail
cd "$(dirname "$0")/../build/demo"
exec ../bin/quillore
