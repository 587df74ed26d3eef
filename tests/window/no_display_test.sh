#!/usr/bin/env bash
# Without a display the player refuses at once: status 1 and one line on stderr, no window
# drawn invisibly, no hang. Two cases: no DISPLAY at all, and a DISPLAY nobody serves.
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirune-nodisplay.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cp "$PLAYER" "$WORK/story"
: >"$WORK/story.txt"

check() {
    local name=$1
    shift
    local status=0
    (cd "$WORK" && env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$@" timeout 5 ./story) >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" != 124 ] || fail "$name: the player was still running after 5 s"
    [ "$status" = 1 ] || fail "$name: exit status $status, not 1; stderr: $(cat "$WORK/err")"
    [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$name: stderr is not one line: $(cat "$WORK/err")"
    grep -qi 'display' "$WORK/err" || fail "$name: the message does not mention the display: $(cat "$WORK/err")"
    [ ! -s "$WORK/out" ] || fail "$name: unexpected output: $(cat "$WORK/out")"
    echo "ok: $name: $(cat "$WORK/err")"
}

check "DISPLAY unset" -u DISPLAY
# A display number that no server listens on (the highest that X allows is far above this).
check "DISPLAY without a server" DISPLAY=:9876
