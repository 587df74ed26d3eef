#!/usr/bin/env bash
# A script file truncated to nothing and then rewritten while kirune-run plays it on the real
# clock changes nothing in the run: the transcript is the one of the untouched file. With
# --window the same in a real window on a private Xvfb.
# Usage: file_change_test.sh PATH_TO_KIRUNE_RUN [--window]
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
RUNNER=$1
MODE=${2:---realtime}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirune-file-change.XXXXXX")
XVFB_PID=
RUN_PID=
cleanup() {
    [ -n "$RUN_PID" ] && kill "$RUN_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "$MODE" = --window ]; then
    command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/setup.sh installs it)"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    [ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=:$(head -n 1 "$WORK/display")
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER || true
fi

# A print of ten bytes (half a second), then jumps far into the file across half a megabyte of
# comments: the jumps look at every line while the file is empty, and the lines behind them are
# read after it has been rewritten. It ends in a loop that --max-lines stops, which ends the run in
# a window too.
script() {
    python3 - "$1" <<'PY'
import sys
c = sys.argv[1]
lines = ["!" + c * 10, "/#far"] + ["# filler %05d %s" % (i, c * 40) for i in range(6000)]
lines += ["#far", "!" + c * 4, "/#end"] + ["# filler %05d %s" % (i, c * 30) for i in range(3000)] + ["#end", "!" + c * 2, "#loop", "/#loop"]
sys.stdout.buffer.write(("\r\n".join(lines) + "\r\n").encode())
PY
}
script a >"$WORK/script.txt"
cp "$WORK/script.txt" "$WORK/untouched.txt"
status=0
"$RUNNER" --quiet --max-lines 20 "$WORK/untouched.txt" >"$WORK/expected" || status=$?
[ "$status" = 4 ] || fail "the untouched script: exit status $status"
[ "$(cat "$WORK/expected")" = "$(printf 'aaaaaaaaaa\naaaa\naa')" ] || fail "untouched transcript: $(cat "$WORK/expected")"

"$RUNNER" --quiet --max-lines 20 "$MODE" "$WORK/script.txt" >"$WORK/out" 2>"$WORK/err" &
RUN_PID=$!
if [ "$MODE" = --window ]; then
    # The window's transcript is written at the end: the change comes once the window shows.
    command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/setup.sh installs it)"
    timeout 20 xdotool search --sync --onlyvisible --pid "$RUN_PID" >/dev/null 2>&1 || fail "no window: $(cat "$WORK/err")"
    sleep 0.1
else
    for _ in $(seq 200); do [ -s "$WORK/out" ] && break; sleep 0.05; done
    [ -s "$WORK/out" ] || fail "nothing printed: $(cat "$WORK/err")"
fi
: >"$WORK/script.txt"
kill -0 "$RUN_PID" 2>/dev/null || fail "the run ended before the file was changed"
sleep 0.8
script b >"$WORK/script.txt"
status=0
wait "$RUN_PID" || status=$?
RUN_PID=
[ "$status" = 4 ] || fail "exit status $status; stderr: $(cat "$WORK/err")"
cmp -s "$WORK/expected" "$WORK/out" || fail "transcript: $(cat "$WORK/out")"
echo "PASS"
