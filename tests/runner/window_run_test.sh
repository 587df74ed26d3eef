#!/usr/bin/env bash
# kirune-run --window in a real window on a private Xvfb: the transcript, and --max-lines ending
# an endless loop without any key. Usage: window_run_test.sh PATH_TO_KIRUNE_RUN
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
RUNNER=$1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirune-run-window.XXXXXX")
XVFB_PID=
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/setup.sh installs it)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=:$(head -n 1 "$WORK/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER || true

printf '!hi\n#top\n/#top\n' >"$WORK/script.txt"
status=0
timeout 30 "$RUNNER" --window --max-lines 5 "$WORK/script.txt" >"$WORK/out" 2>"$WORK/err" || status=$?
[ "$status" = 4 ] || fail "exit status $status, not 4; stderr: $(cat "$WORK/err")"
[ "$(cat "$WORK/out")" = "hi" ] || fail "transcript: $(cat "$WORK/out")"
[ "$(cat "$WORK/err")" = 'kirune-run: stopped after 5 lines (--max-lines 5), before line 3 ("/#top")' ] || fail "stderr: $(cat "$WORK/err")"
echo "PASS"
