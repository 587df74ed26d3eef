#!/usr/bin/env bash
# The Windows build, cross-compiled with MinGW-w64 and tested under Wine.
#   scripts/windows.sh build     64-bit kirune.exe and kirune-run.exe into build-win/
#   scripts/windows.sh package   build-win/kirune-windows-x64.zip: both programs, the demo, the docs
#   scripts/windows.sh test      the portable unit tests, the runner's tests, a real-window test and
#                                --text in a terminal, all under Wine on a private Xvfb display
#   scripts/windows.sh bench     measurements under Wine (bench/README.md)
# A native build in build/ supplies what the cross build cannot make itself (the glyph table) and
# the runner's tests. Wine gets a private prefix and a private Japanese locale in build-win/wine/.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win
host=$root/build
command=${1:-}

wine_dir=${KIRUNE_WINE_DIR:-$out/wine}
export WINEPREFIX=$wine_dir/prefix LOCPATH=$wine_dir/locale WINEDEBUG=-all
export KIRUNE_WINE_DIR=$wine_dir

# The native build: configured when missing; only what the cross build and the tests need.
host_build() {
    if [ ! -f "$host/build.ninja" ]; then
        cmake -S . -B "$host" -G Ninja >/dev/null
    fi
    cmake --build "$host" --parallel 2 --target kirune_generated "$@"
}

cross_build() {
    # Optimized without debugging information: the programs ship stripped, and MinGW's debugging
    # information doubles the build's time.
    cmake -S . -B "$out" -G Ninja -DKIRUNE_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKIRUNE_GENERATED_DIR="$host/generated" >/dev/null
    cmake --build "$out" --parallel 2 "$@"
}

run_build() {
    ./scripts/setup.sh play windows >/dev/null
    host_build
    cross_build --target kirune kirune-run kirune_demo
    for exe in kirune kirune-run; do
        # Nothing but system DLLs may be imported.
        local dlls
        dlls=$(x86_64-w64-mingw32-objdump -p "$out/$exe.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
        case " $dlls" in *" libstdc++"* | *" libgcc"* | *" libwinpthread"*)
            echo "windows.sh: $exe.exe needs a MinGW runtime DLL: $dlls" >&2
            exit 1
            ;;
        esac
    done
    echo "windows.sh: built $out/kirune.exe ($(stat -c %s "$out/kirune.exe") bytes) and $out/kirune-run.exe ($(stat -c %s "$out/kirune-run.exe") bytes)"
}

run_package() {
    run_build
    local stage=$out/package/kirune-windows-x64
    rm -rf "$out/package" "$out/kirune-windows-x64.zip"
    mkdir -p "$stage/docs"
    for exe in kirune kirune-run demo; do
        x86_64-w64-mingw32-strip -o "$stage/$exe.exe" "$out/$exe.exe"
    done
    cp examples/demo.txt "$stage/demo.txt"
    cp README.md LICENSE "$stage/"
    # The notices of the glyph data built into both programs.
    cp resources/NOTICES "$stage/NOTICES"
    cp docs/scripting.md "$stage/docs/"
    (cd "$out/package" && zip -q -r -X "$out/kirune-windows-x64.zip" kirune-windows-x64)
    echo "windows.sh: packed $out/kirune-windows-x64.zip:"
    unzip -l "$out/kirune-windows-x64.zip" | sed '1,3d;$d' | sed '$d'
}

# The private prefix and locale, made once.
wine_setup() {
    if [ ! -f "$LOCPATH/ja_JP.UTF-8/LC_CTYPE" ]; then
        mkdir -p "$LOCPATH"
        localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" 2>/dev/null || [ -f "$LOCPATH/ja_JP.UTF-8/LC_CTYPE" ]
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "windows.sh: making the Wine prefix (once, about 15 s)"
        mkdir -p "$WINEPREFIX"
        ./scripts/wine-run.sh wineboot --init >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver64 -w
    fi
}

session_pids=()
session_stop() {
    # The Wine session first, while its display still exists.
    /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${session_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -z "${session_dir:-}" ] || rm -rf "$session_dir"
}

# One X display with a window manager and one Wine session for all the tests: each start of
# Wine's services would otherwise cost seconds per test.
session_start() {
    session_dir=$(mktemp -d "${TMPDIR:-/tmp}/kirune-wine.XXXXXX")
    trap session_stop EXIT
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 &
    session_pids+=($!)
    for _ in $(seq 100); do [ -s "$session_dir/display" ] && break; sleep 0.1; done
    [ -s "$session_dir/display" ] || { echo "windows.sh: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$(head -n 1 "$session_dir/display")
    for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
    openbox --startup "touch $session_dir/openbox.ready" >"$session_dir/openbox.log" 2>&1 &
    session_pids+=($!)
    for _ in $(seq 100); do [ -e "$session_dir/openbox.ready" ] && break; sleep 0.1; done
    # A session left by an earlier run would still talk to that run's display.
    /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    # Started with its output away from any test's pipes, and kept until the end.
    /usr/lib/wine/wineserver64 -p >/dev/null 2>&1 </dev/null
    ./scripts/wine-run.sh wineboot >/dev/null 2>&1 </dev/null || true
}

run_tests() {
    local start=$SECONDS
    ./scripts/setup.sh play test windows >/dev/null
    host_build kirune_run_tests
    cross_build --target kirune kirune-run kirune_demo kirune_tests kirune_lint_tests
    wine_setup
    session_start
    local built=$SECONDS

    # Each stage runs whatever the one before gave; the command fails if any did.
    local failed=()
    echo "windows.sh: unit tests under Wine"
    ctest --test-dir "$out" --output-on-failure || failed+=(unit)
    local unit=$SECONDS

    echo "windows.sh: runner tests against kirune-run.exe under Wine"
    local runner=$out/kirune-run-under-wine skipped
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$root/scripts/wine-run.sh" "$out/kirune-run.exe" >"$runner"
    chmod +x "$runner"
    skipped=$(sed 's/#.*//' tests/windows/runner_tests_skipped.txt | xargs | tr ' ' ':')
    KIRUNE_RUN_UNDER_TEST=$runner "$host/tests/runner/kirune_run_tests" --gtest_brief=1 ${skipped:+--gtest_filter=-$skipped} ||
        failed+=(runner)
    local runner_done=$SECONDS

    echo "windows.sh: the real window under Wine"
    bash tests/windows/window_test.sh "$out/kirune.exe" "$out/kirune-run.exe" || failed+=(window)

    echo "windows.sh: kirune.exe --text in a terminal under Wine"
    local text_player=$out/kirune-under-wine
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$root/scripts/wine-run.sh" "$out/kirune.exe" >"$text_player"
    chmod +x "$text_player"
    bash tests/terminal/text_test.sh "$text_player" "$out/demo.txt" emulated-console || failed+=(text)

    echo "windows.sh: build $((built - start)) s, unit tests $((unit - built)) s," \
        "runner tests $((runner_done - unit)) s, window test $((SECONDS - runner_done)) s"
    if [ ${#failed[@]} -gt 0 ]; then
        echo "windows.sh: failed: ${failed[*]}" >&2
        exit 1
    fi
    echo "windows.sh: every Windows test passed"
}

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
    run_build
    cross_build --target pause_accuracy
    wine_setup
    session_start
    local work=$session_dir/bench wineserver_pid pid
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

case $command in
build) run_build ;;
package) run_package ;;
test) run_tests ;;
bench) run_bench ;;
*)
    echo "usage: scripts/windows.sh build|package|test|bench" >&2
    exit 2
    ;;
esac
