#!/usr/bin/env bash
# Measurements of the Windows build under Wine (README.md, "The Windows build under Wine"): the
# programs' sizes, the pause accuracy, the start-up to the window, and the processor time at rest,
# while the user types and while printing. Builds with scripts/windows.sh build and runs on the
# shared X display with one Wine session (scripts/wine_session.sh).
# Usage: bench/windows.sh
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win
. scripts/wine_session.sh

# Processor time of process $1 so far, in clock ticks.
cpu_ticks() {
    awk '{print $14 + $15}' "/proc/$1/stat"
}

# Per cent of one core that process $1 (and wineserver, $2) use over $3 seconds.
cpu_share() {
    local a b wa wb hz
    hz=$(getconf CLK_TCK)
    a=$(cpu_ticks "$1")
    wa=$(cpu_ticks "$2")
    sleep "$3"
    b=$(cpu_ticks "$1")
    wb=$(cpu_ticks "$2")
    echo "player $(((b - a) * 1000 / hz / $3 / 10)).$(((b - a) * 10000 / hz / $3 / 10 % 10)) %, wineserver $(((wb - wa) * 1000 / hz / $3 / 10)).$(((wb - wa) * 10000 / hz / $3 / 10 % 10)) %"
}

run_bench() {
    ./scripts/windows.sh build
    cmake --build "$out" --parallel 2 --target pause_accuracy
    PLAYER=$out/kirune.exe
    wine_session_start
    local work=$WORK/bench wineserver_pid pid
    mkdir -p "$work"
    wineserver_pid=$(pgrep -n -x wineserver64)
    local stripped
    for exe in kirune kirune-run; do
        x86_64-w64-mingw32-strip -o "$work/$exe.stripped" "$out/$exe.exe"
        stripped=$(stat -c %s "$work/$exe.stripped")
        echo "size: $exe.exe $(stat -c %s "$out/$exe.exe") bytes, stripped $stripped bytes"
    done

    ./scripts/wine-run.sh "$out/bench/pause_accuracy.exe" 200 2>/dev/null || true

    # Warm start to the first picture: from the start of the process to its window on the screen.
    cp "$out/kirune.exe" "$work/idle.exe"
    printf '!Hi\r\n(name)\r\n' >"$work/idle.txt"
    local times=()
    for _ in 1 2 3 4 5; do
        local t0 t1
        t0=$(date +%s%N)
        (cd "$work" && exec "$root/scripts/wine-run.sh" ./idle.exe) >/dev/null 2>&1 &
        pid=$!
        until xdotool search --onlyvisible --name '^Kirune Version 0.01$' >/dev/null 2>&1; do sleep 0.005; done
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000000)))
        if [ ${#times[@]} -lt 5 ]; then kill "$pid"; wait "$pid" 2>/dev/null || true; sleep 0.3; fi
    done
    echo "start-up to the window, warm, ms: ${times[*]}"
    sleep 2
    echo "cpu at rest (waiting for input), 10 s: $(cpu_share "$pid" "$wineserver_pid" 10)"
    # The user typing into the field: ten characters a second for five seconds.
    xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^Kirune Version 0.01$' | head -n 1)" 2>/dev/null || true
    xdotool type --delay 100 "$(printf 'abcdefghij%.0s' 1 2 3 4 5 6)" &
    local typist=$!
    echo "cpu while the user types into the field, 5 s: $(cpu_share "$pid" "$wineserver_pid" 5)"
    wait "$typist" || true
    kill "$pid"; wait "$pid" 2>/dev/null || true

    cp "$out/kirune.exe" "$work/print.exe"
    for _ in $(seq 20); do printf '!%s\r\n' 'The player types this text out one byte every fifty milliseconds.'; done >"$work/print.txt"
    (cd "$work" && exec "$root/scripts/wine-run.sh" ./print.exe) >/dev/null 2>&1 &
    pid=$!
    sleep 2
    echo "cpu while printing, 10 s: $(cpu_share "$pid" "$wineserver_pid" 10)"
    kill "$pid"; wait "$pid" 2>/dev/null || true
}

run_bench
