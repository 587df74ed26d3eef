#!/usr/bin/env bash
# Executions per second of processor time of each libFuzzer target: RUNS executions (default
# 20,000) from the committed corpus with a fixed seed, into a scratch corpus that is thrown away.
# Processor time (user + system) rather than wall time, so that a busy machine changes the figure
# less; the start-up (reading the corpus) is included.
# What a run finds goes to BUILD_FUZZ_DIR/artifacts/, as with scripts/fuzz.sh.
# Usage: bench/fuzz_rate.sh [BUILD_FUZZ_DIR] [RUNS]   (default: build-fuzz, as scripts/fuzz.sh builds it)
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-fuzz}")
runs=${2:-20000}
. "$root/scripts/sanitizers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${KIRUNE_FUZZ_TARGETS[@]}"; do
    binary=$build/fuzz/fuzz_$target
    [ -x "$binary" ] || { echo "no $binary: run scripts/fuzz.sh first" >&2; exit 1; }
    mkdir -p "$work/$target"
    fuzz_arguments "$build" "$target"
    /usr/bin/time -f '%U %S' -o "$work/time" "$binary" "${FUZZ_ARGS[@]}" -runs="$runs" -seed=1 \
        "$work/$target" "$root/fuzz/corpus/$target" >"$work/$target.log" 2>&1
    read -r user sys <"$work/time"
    awk -v t="$target" -v n="$runs" -v u="$user" -v s="$sys" \
        'BEGIN { printf "fuzz_%-17s %7d runs in %6.2f s of processor time: %6.0f a second\n", t, n, u + s, n / (u + s) }'
done
