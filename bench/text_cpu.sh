#!/usr/bin/env bash
# CPU share of the player's --text mode in a real terminal (tmux): while the text types out, and
# while it waits for a line of input.
# Usage: bench/text_cpu.sh [BUILD_DIR]   (default: build)
# Prints the time on a CPU (from /proc/PID/schedstat, in nanoseconds) over wall time for 10 s of each.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
build=${1:-build}
player=$(realpath "$build/kirune")
work=$(mktemp -d)
socket=$work/tmux.sock
export LC_ALL=C.UTF-8
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# measure NAME SCRIPT_BYTES
measure() {
    printf '%b' "$2" > "$work/story.txt"
    tmux -S "$socket" kill-server 2>/dev/null || true
    tmux -u -S "$socket" -f /dev/null new-session -d -x 100 -y 40 "exec '$player' --text '$work/story.txt'"
    local pid
    pid=$(tmux -S "$socket" display -p '#{pane_pid}')
    sleep 2  # start-up is not what is measured
    local before after
    before=$(cut -d' ' -f1 "/proc/$pid/schedstat")
    local start=$(date +%s.%N)
    sleep 10
    after=$(cut -d' ' -f1 "/proc/$pid/schedstat")
    local end=$(date +%s.%N)
    awk -v name="$1" -v ns="$((after - before))" -v s="$start" -v e="$end" \
        'BEGIN { printf "%s: %.3f%% of one core (%.1f ms CPU over %.2f s)\n", name, 100 * ns / 1e9 / (e - s), ns / 1e6, e - s }'
}

# Japanese and ASCII, so that characters of both widths are written.
long=$(printf '!%0150d\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8%0150d' 0 0)
measure "--text, typing out" "$long\n$long\n"
measure "--text, waiting for input" '(name)\n'
