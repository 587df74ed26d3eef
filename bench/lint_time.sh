#!/usr/bin/env bash
# How long the checker takes on a 100,000-line script, one process on one core, best of three:
# a clean one from gen_script.py (labels, jumps, conditions, prints, no findings), and one made of
# the mistakes the later checks look for (counters stepping through in one pass, %name% in "&"
# values, jumps to mistyped labels, blanks in literals: 50,000 findings).
# Usage: bench/lint_time.sh [BUILD_DIR]   (default: build)
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runner=$(realpath "${KIRUNE_RUN:-$build/tools/kirune-run}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/gen_script.py" --lines 100000 >"$work/clean.txt"
python3 - "$work/mistakes.txt" <<'PY'
import sys
lines = []
while len(lines) < 100000:
    k = len(lines)
    lines += [f'#l{k}', f'?c="{k}" &c={k + 1}', f'?c="{k + 1}" &c={k + 2}', f'&v{k % 50}=%x{k % 7}% rest',
              f'!%v{k % 50}% text', f'/#l{k}x', f'(x{k % 7})', f'?x{k % 7}="a b" !hi']
open(sys.argv[1], 'w').write('\r\n'.join(lines) + '\r\n')
PY

echo "kirune-run: $runner"
for script in clean mistakes; do
    best=
    for _ in 1 2 3; do
        status=0
        /usr/bin/time -f '%U %S' -o "$work/time" taskset -c 0 "$runner" --lint "$work/$script.txt" >"$work/out" 2>"$work/err" || status=$?
        [ "$status" -le 1 ] || { echo "$script: exit status $status: $(cat "$work/err")" >&2; exit 1; }
        read -r user sys < <(tail -n 1 "$work/time")
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best" ] || awk -v a="$cpu" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$cpu; fi
    done
    printf '%-9s %6s lines %6s findings %6s s processor time\n' "$script" "$(wc -l <"$work/$script.txt")" "$(wc -l <"$work/out")" "$best"
done
