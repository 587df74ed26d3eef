#!/usr/bin/env bash
# The player on a script saved as UTF-8: it says so once on standard error, with the command that
# converts the script, and plays the script as its bytes say. A Shift-JIS script gives no note.
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
. "$(dirname "$0")/x_session.sh"

start_x
# "こんにちは" in UTF-8.
install_story "$(printf '%b\n' '!\343\201\223\343\202\223\343\201\253\343\201\241\343\201\257' '!end')"
start_player
id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no visible window captioned '$CAPTION' within 10 s:$(window_report)"
expected="kirune: '$WORK/story.txt' looks like UTF-8, not Shift-JIS: it plays as its bytes say, so its text beyond ASCII shows garbled; convert it with: kirune-run --convert $WORK/story.txt $WORK/story-sjis.txt"
retry 5 test -s "$WORK/player.err" || fail "no note on standard error"
[ "$(cat "$WORK/player.err")" = "$expected" ] || fail "standard error is not the one note: $(cat "$WORK/player.err")"
kill "$PLAYER_PID"
wait "$PLAYER_PID" 2>/dev/null || true
PLAYER_PID=

# In Shift-JIS, the same text gives no note.
install_story "$(printf '%b\n' '!\202\261\202\361\202\311\202\277\202\315' '!end')"
start_player
id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no visible window for the Shift-JIS script:$(window_report)"
sleep 0.5
[ ! -s "$WORK/player.err" ] || fail "a note for a Shift-JIS script: $(cat "$WORK/player.err")"
echo "one note for UTF-8, none for Shift-JIS"
