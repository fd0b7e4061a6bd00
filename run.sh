#!/usr/bin/env bash
# Set up, build and start Brelk on the default simulated handheld.
# Extra arguments are passed to the program (see build/brelk --help).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target brelk
exec build/brelk "$@"
