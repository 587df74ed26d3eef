#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each target for a bounded time, one after the other.
#
#   scripts/fuzz.sh            30 s a target (what scripts/test.sh runs)
#   scripts/fuzz.sh 3600       a long run: an hour a target
#
# The committed seeds in fuzz/corpus/<target>/ are only read; what a run finds new is kept in
# build-fuzz/corpus/<target>/, so the next run on this checkout goes on from there. A crash, a
# sanitizer report, a failed check or an input that runs longer than 10 s stops the script, with
# the input saved as build-fuzz/artifacts/<target>-*: replay it with
#   build-fuzz/fuzz/fuzz_<target> build-fuzz/artifacts/<target>-...
# then fix, add the input to fuzz/corpus/<target>/ and a test that covers it.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET]" >&2; exit 2; }

./scripts/setup.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DKIRUNE_FUZZ=ON -DKIRUNE_SANITIZE=ON \
    -DKIRUNE_TESTS=OFF -DKIRUNE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O2" >/dev/null
cmake --build build-fuzz --target kirune_fuzzers --parallel 2

. scripts/sanitizers.sh
for target in "${KIRUNE_FUZZ_TARGETS[@]}"; do
    mkdir -p "build-fuzz/corpus/$target"
    log=build-fuzz/fuzz_$target.log
    status=0
    fuzz_arguments build-fuzz "$target"
    "build-fuzz/fuzz/fuzz_$target" "${FUZZ_ARGS[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    if [ "$status" != 0 ]; then
        tail -n 60 "$log" >&2
        echo "fuzz_$target: FAILED (status $status); the input is in build-fuzz/artifacts/, the whole log in $log" >&2
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: $runs runs in $seconds s, nothing found; corpus $(find "build-fuzz/corpus/$target" -type f | wc -l) new + $(find "fuzz/corpus/$target" -type f | wc -l) seeds"
done
