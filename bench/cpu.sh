#!/usr/bin/env bash
# CPU share of the player in a real window under Xvfb, idle and while typing.
# Usage: bench/cpu.sh [BUILD_DIR [SCALE]]   (default: build, scale 1)
# Prints user + system time over wall time for 10 s of each. At a scale above 1 the screen is
# made large enough for the window, so that each present writes SCALE x SCALE blocks.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
build=${1:-build}
scale=${2:-1}
[[ $scale =~ ^([1-9]|1[0-6])$ ]] || { echo "usage: bench/cpu.sh [BUILD_DIR [SCALE]]  (SCALE 1 to 16)" >&2; exit 2; }
screen=1024x768
[ "$scale" = 1 ] || screen=$((640 * scale + 64))x$((480 * scale + 64))
export KIRUNE_SCALE=$scale
player=$(realpath "$build/kirune")
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display

ticks=$(getconf CLK_TCK)
# measure NAME SCRIPT_BYTES
measure() {
    cp "$player" "$work/story"
    printf '%b' "$2" > "$work/story.txt"
    "$work/story" &
    pid=$!
    sleep 2  # start-up is not what is measured
    read -r -a before < <(cut -d' ' -f14,15 "/proc/$pid/stat")
    local start=$(date +%s.%N)
    sleep 10
    read -r -a after < <(cut -d' ' -f14,15 "/proc/$pid/stat")
    local end=$(date +%s.%N)
    kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
    awk -v name="$1" -v u="$(( (after[0] - before[0]) + (after[1] - before[1]) ))" -v hz="$ticks" -v s="$start" -v e="$end" \
        'BEGIN { printf "%s: %.2f%% of one core (%.2f s CPU over %.2f s)\n", name, 100 * u / hz / (e - s), u / hz, e - s }'
}

measure "idle, scale $scale" ''
long=$(printf '!%0300d' 0)
measure "printing, scale $scale" "$long\n$long\n"
