#!/usr/bin/env bash
# Exploration speed: playthroughs a second of kirune-run --explore on the example scenarios, one
# process on one core, with the coverage the exploration reached.
# Usage: bench/explore_throughput.sh [BUILD_DIR] [PLAYTHROUGHS]   (defaults: build, 20000)
# For each script: the best of three runs, wall time and processor time (user + system); the
# rate is playthroughs per second of processor time. The target is 5,000 a second on the demo.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
count=${2:-20000}
runner=$(realpath "$build/tools/kirune-run")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure SCRIPT: prints the best wall and processor time of three runs, the rate and the summary.
measure() {
    local script=$1
    local best_wall= best_cpu=
    for _ in 1 2 3; do
        local status=0
        /usr/bin/time -f '%e %U %S' -o "$work/time" taskset -c 0 "$runner" --explore "$count" "$script" >"$work/report" 2>"$work/err" || status=$?
        [ "$status" -le 1 ] || { echo "$script: exit status $status: $(cat "$work/err")" >&2; exit 1; }
        read -r wall user sys <"$work/time"
        local cpu
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
    done
    local rate
    rate=$(awk -v n="$count" -v c="$best_cpu" 'BEGIN { if (c <= 0) c = 0.01; printf "%.0f", n / c }')
    printf '%-20s %6s s wall %6s s cpu %8s playthroughs/s\n' "$(basename "$script")" "$best_wall" "$best_cpu" "$rate"
    printf '%-20s %s\n' "" "$(tail -n 1 "$work/report" | sed 's/^[^:]*: note: //')"
    echo "$rate"  >"$work/rate.$(basename "$script")"
}

echo "kirune-run: $runner, $count playthroughs a run"
measure "$here/../examples/demo.txt"
measure "$here/../examples/tea.txt"
demo_rate=$(cat "$work/rate.demo.txt")
if [ "$demo_rate" -ge 5000 ]; then echo "demo: target of 5000 playthroughs/s met"; else echo "demo: below the target of 5000 playthroughs/s"; exit 1; fi
