#!/usr/bin/env bash
# Set up, build and run every test: the normal build and its tests;
# the program as users and packagers build it (Release; every target builds
# there too, but building the tests twice more would not fit a two-core
# machine's budget); the
# AddressSanitizer + UndefinedBehaviorSanitizer build and its tests; then each
# fuzz target for a bounded time (BRELK_FUZZ_SECONDS, default 60) on its seed
# corpus and regression cases; last the handheld's executable with the ARM
# cross toolchain, the checks of its images (scripts/build-exe), and the
# executable run on the simulated handheld. Warnings are errors in every one
# of these builds (a user's build only reports them).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
jobs=${BRELK_JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELK_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600 -LE exe)
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELK_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs" --target brelk
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRELK_SANITIZE=ON -DBRELK_WERROR=ON \
    >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 900 -LE exe)
BRELK_JOBS=$jobs fuzz/run.sh "${BRELK_FUZZ_SECONDS:-60}"
BRELK_JOBS=$jobs scripts/build-exe build-exe
ctest --test-dir build-exe --output-on-failure -j "$jobs"
# The executable on the simulated handheld: the fixture, the integration tests
# and the boot proof a second time, through build-exe/brelk.exe.
(cd build && ctest --output-on-failure -j "$jobs" --timeout 1800 -L exe)
