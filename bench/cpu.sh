#!/usr/bin/env bash
# CPU share of the player in a real window under Xvfb, idle and while typing.
# Usage: bench/cpu.sh [BUILD_DIR]   (default: build)
# Prints user + system time over wall time for 10 s of each.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
build=${1:-build}
player=$(realpath "$build/kirune")
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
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

measure idle ''
long=$(printf '!%0300d' 0)
measure printing "$long\n$long\n"
