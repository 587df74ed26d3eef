#!/usr/bin/env bash
# How fast exploration gives up on a loop that can never be left: 2,000 playthroughs of a 10-line
# loop with no input, no end and no way out, one process on one core. Every playthrough comes back
# to a state it has been in after a few rounds and is reported as an endless loop at once, rather
# than after the line limit. The target is 2 seconds of wall time.
# Usage: bench/explore_loop.sh [BUILD_DIR] [PLAYTHROUGHS]   (defaults: build, 2000)
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
build=${1:-build}
count=${2:-2000}
runner=$(realpath "$build/tools/kirune-run")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An input, then a round of a print, an assignment, a condition, a comment, a clear and a print.
printf '(name)\r\n!Hello %%name%%\r\n#top\r\n!Round and round\r\n&x=1\r\n?x="1" &y=2\r\n# nothing changes\r\n$cls\r\n!again\r\n/#top\r\n' >"$work/loop.txt"

best=
for _ in 1 2 3; do
    status=0
    /usr/bin/time -f '%e' -o "$work/time" taskset -c 0 "$runner" --explore "$count" "$work/loop.txt" >"$work/report" 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] || { echo "exit status $status (expected 1): $(cat "$work/err")" >&2; exit 1; }
    wall=$(tail -n 1 "$work/time")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
done
grep -q "$count of $count playthroughs went round an endless loop" "$work/report" || { echo "the loop was not reported:" >&2; cat "$work/report" >&2; exit 1; }
echo "kirune-run: $runner"
echo "$count playthroughs of a 10-line endless loop: $best s wall (best of three)"
if awk -v t="$best" 'BEGIN { exit !(t <= 2) }'; then echo "target of 2 s met"; else echo "above the target of 2 s"; exit 1; fi
