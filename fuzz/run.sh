#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into
# build-fuzz/ and runs each of them for a while on its seed corpus in
# fuzz/corpus/<target> and its regression cases in fuzz/regressions/<target>.
#
#   fuzz/run.sh               every target, a minute each (what ./test.sh runs)
#   fuzz/run.sh 3600          every target, an hour each
#   fuzz/run.sh 600 execute   one target
#
# New inputs the fuzzer finds go to build-fuzz/corpus/<target> (kept between
# runs). A failure leaves its input in build-fuzz/findings/<target>/; once
# the fault is fixed, copy the input into fuzz/regressions/<target>/ so that
# every later run tries it first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(terminal format execute profile scenario)
jobs=${BRELK_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRELK_FUZZ=ON -DBRELK_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
    work=build-fuzz/corpus/$t findings=build-fuzz/findings/$t
    case $t in profile) max_len=16384 ;; scenario) max_len=8192 ;; *) max_len=4096 ;; esac
    mkdir -p "$work" "$findings" "fuzz/regressions/$t"
    echo "fuzz: $t for ${seconds}s"
    # Regression cases first, each on its own: every one must pass.
    if ls fuzz/regressions/"$t"/* >/dev/null 2>&1; then
        if ! build-fuzz/fuzz_"$t" fuzz/regressions/"$t"/* >"$findings/regressions.log" 2>&1; then
            echo "fuzz: $t: a regression case fails again:"; tail -40 "$findings/regressions.log"
            status=1
            continue
        fi
    fi
    if ! build-fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -max_len=$max_len -print_final_stats=1 -artifact_prefix="$findings/" \
        "$work" "fuzz/corpus/$t" "fuzz/regressions/$t" >"$findings/run.log" 2>&1; then
        echo "fuzz: $t found a fault (input in $findings/):"; tail -60 "$findings/run.log"
        status=1
    else
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$findings/run.log" |
            sed "s/^/fuzz: $t: /"
    fi
done
exit $status
