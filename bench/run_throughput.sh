#!/usr/bin/env bash
# Engine throughput and script loading through kirune-run, headless on the virtual clock.
# Usage: bench/run_throughput.sh [BUILD_DIR]   (default: build)
# For each script: the best of three runs, wall time, processor time (user + system) and peak
# resident memory.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runner=$(realpath "$build/tools/kirune-run")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/gen_script.py" >"$work/lines.txt"
python3 "$here/gen_script.py" --prints 0 >"$work/no_prints.txt"
python3 "$here/gen_script.py" --size 100 >"$work/load.txt"

# measure NAME SCRIPT [OPTIONS...]: prints the best wall and processor time of three runs, and
# the highest peak memory.
measure() {
    local name=$1 script=$2
    shift 2
    local best_wall= best_cpu= peak_kb=0
    for _ in 1 2 3; do
        local status=0
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$runner" "$@" "$script" >/dev/null 2>"$work/err" || status=$?
        [ "$status" = 0 ] || { echo "$name: exit status $status: $(cat "$work/err")" >&2; exit 1; }
        read -r wall user sys kb <"$work/time"
        [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
        local cpu
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
    done
    printf '%-48s %6s s wall %6s s cpu %6s MB peak\n' "$name" "$best_wall" "$best_cpu" "$((peak_kb / 1024))"
}

echo "kirune-run: $runner"
echo "$(wc -l <"$work/lines.txt") lines, $(wc -c <"$work/load.txt") bytes in the load script"
measure "1,000,000 lines, 10 % prints" "$work/lines.txt" --max-lines 0
measure "1,000,000 lines, no prints" "$work/no_prints.txt" --max-lines 0
measure "loading $(($(wc -c <"$work/load.txt") / 1000000)) MB (the run rests on line 1)" "$work/load.txt"
