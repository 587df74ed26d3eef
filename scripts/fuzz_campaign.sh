#!/usr/bin/env bash
# A long fuzzing campaign: every libFuzzer target at once, one process each at low priority, for
# SECONDS (default 1800); then the inputs it found that add coverage to the committed corpus are
# merged into fuzz/corpus/<target>/ (libFuzzer -merge=1), ready to be committed.
#
#   scripts/fuzz_campaign.sh [SECONDS]
#
# Prints the executions of each target, its executions a second and the total. A crash, a
# sanitizer report or a failed check stops nothing else but is reported, with the input in
# build-fuzz/artifacts/, and the script then fails without merging.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-1800}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/fuzz_campaign.sh [SECONDS]" >&2; exit 2; }

# Builds build-fuzz/ and runs each target for a second.
./scripts/fuzz.sh 1 >/dev/null

. scripts/sanitizers.sh
targets=("${KIRUNE_FUZZ_TARGETS[@]}")
work=build-fuzz/campaign
rm -rf "$work"
mkdir -p "$work"
declare -A pids
for target in "${targets[@]}"; do
    mkdir -p "$work/$target" "build-fuzz/corpus/$target"
    fuzz_arguments build-fuzz "$target"
    nice -n 10 "build-fuzz/fuzz/fuzz_$target" "${FUZZ_ARGS[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        "$work/$target" "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1 &
    pids[$target]=$!
done

failed=0
total=0
for target in "${targets[@]}"; do
    status=0
    wait "${pids[$target]}" || status=$?
    log=$work/$target.log
    if [ "$status" != 0 ]; then
        tail -n 40 "$log" >&2
        echo "fuzz_$target: FAILED (status $status); the input is in build-fuzz/artifacts/, the log in $log" >&2
        failed=1
        continue
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    total=$((total + runs))
    echo "fuzz_$target: $runs runs in $seconds s ($((runs / seconds)) a second), nothing found"
done
[ "$failed" = 0 ] || exit 1
echo "all targets: $total runs in $seconds s"

# What the campaign found that adds coverage joins the committed corpus.
for target in "${targets[@]}"; do
    before=$(find "fuzz/corpus/$target" -type f | wc -l)
    fuzz_arguments build-fuzz "$target"
    "build-fuzz/fuzz/fuzz_$target" "${FUZZ_ARGS[@]}" -merge=1 \
        "fuzz/corpus/$target" "$work/$target" "build-fuzz/corpus/$target" >"$work/$target-merge.log" 2>&1
    echo "fuzz_$target: $(($(find "fuzz/corpus/$target" -type f | wc -l) - before)) inputs kept in fuzz/corpus/$target/"
done
