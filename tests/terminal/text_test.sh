#!/usr/bin/env bash
# The player's --text mode in a real terminal (tmux): the demo plays, 太郎 is typed with the
# terminal's own line editing, the greeting follows, and the end of input ends the run cleanly.
# The answer shows once (the terminal's own echo), a clear is a blank line and a rule, and no
# escape sequence is written. Then Ctrl+C in the middle of a print, and the same story piped.
# SPDX-License-Identifier: GPL-3.0-or-later
# PLAYER may be a wrapper that runs the Windows build under Wine, whose start takes seconds
# and whose output ends lines with CR LF; then a third argument, "emulated-console", says that
# Wine's console draws the terminal with escape sequences of its own, so only the piped output
# is checked for them.
set -eu -o pipefail
PLAYER=$1
DEMO=$2
CONSOLE=${3:-}
export LC_ALL=C.UTF-8
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirune-text.XXXXXX")
SOCKET=$WORK/tmux.sock
tmux_() { tmux -u -S "$SOCKET" "$@"; }
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -f "$WORK/pane.txt" ]; then echo "the terminal showed:" >&2; cat "$WORK/pane.txt" >&2; fi
    exit 1
}
command -v tmux >/dev/null || fail "tmux is not installed (scripts/setup.sh installs it)"
[ -x "$PLAYER" ] || fail "no player at '$PLAYER'"

capture() { tmux_ capture-pane -p -J -S -100 -t play > "$WORK/pane.txt"; }
# Waits (every 0.1 s, at most $1 s) until the terminal shows a line matching $2.
wait_for() {
    local limit=$(( $1 * 10 )) i=0
    while [ $i -lt $limit ]; do
        capture
        grep -q -- "$2" "$WORK/pane.txt" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}
start() {
    tmux_ kill-server 2>/dev/null || true
    rm -f "$WORK/out.raw" "$WORK/status"
    # The player starts once the terminal's output is recorded: on the line typed below. The shell
    # waits for it and writes down how it ended (130: by Ctrl+C); Ctrl+C is the player's alone.
    tmux_ -f /dev/null new-session -d -s play -x 100 -y 40 \
        "read _; trap '' INT; \"$PLAYER\" --text \"$DEMO\" 2>'$WORK/err.txt'; echo \$? > '$WORK/status'"
    tmux_ set-option -t play remain-on-exit on >/dev/null
    tmux_ pipe-pane -o -t play "cat >> '$WORK/out.raw'"
    tmux_ send-keys -t play Enter
}
# The player's exit status once it has ended (waits up to 5 s); empty while it runs.
ended_with() {
    for _ in $(seq 50); do
        [ -s "$WORK/status" ] && { cat "$WORK/status"; return; }
        sleep 0.1
    done
}

# The demo, played in the terminal.
start
wait_for 30 '^お名前は？  What is your name?$' || fail "the question never came"
wait_for 5 '^?$' || fail "the prompt never came"
# Wine's console takes the terminal over for a read only once the program asks; keys that come
# before it are echoed and kept by the terminal's own line discipline instead, and the line is lost.
[ "$CONSOLE" != emulated-console ] || sleep 1
tmux_ send-keys -t play -l '太郎'
tmux_ send-keys -t play Enter
wait_for 10 '^こんにちは、太郎 さん！  Hello, 太郎!$' || fail "no greeting"
wait_for 15 'Shall I count to three? (yes/no)$' || fail "the second question never came"
wait_for 5 '^?$' || fail "the second prompt never came"
# End of input at the prompt.
[ "$CONSOLE" != emulated-console ] || sleep 1
tmux_ send-keys -t play C-d
ended=$(ended_with)
[ -n "$ended" ] || fail "the end of input did not end the run"
capture
[ "$ended" = 0 ] || fail "ended with status $ended"
# The answer shows once: the terminal showed what was typed, the player did not write it again.
grep -qx '?太郎' "$WORK/pane.txt" || fail "the typed answer is not on the prompt's line"
[ "$(grep -A1 -x '?太郎' "$WORK/pane.txt" | tail -n 1)" = 'こんにちは、太郎 さん！  Hello, 太郎!' ] ||
    fail "the answer was written again after the terminal showed it"
if [ "$CONSOLE" != emulated-console ] && grep -q "$(printf '\033')" "$WORK/out.raw"; then fail "an escape sequence was written"; fi
[ ! -s "$WORK/err.txt" ] || fail "stderr: $(cat "$WORK/err.txt")"
echo "typed in the terminal: ok"

# Ctrl+C while the text prints ends the run at once, and the terminal is as it was.
start
wait_for 30 'Welcome' || fail "the demo did not start"
tmux_ send-keys -t play C-c
ended=$(ended_with)
[ -n "$ended" ] || fail "Ctrl+C did not end the run"
[ "$ended" = 130 ] || fail "not ended as interrupted: status $ended"
echo "Ctrl+C: ok"

# Piped: no terminal, so the answers are part of the text; a clear is a blank line and a rule.
printf '太郎\nno\n\n' | "$PLAYER" --text "$DEMO" 2> "$WORK/err.txt" | tr -d '\r' > "$WORK/piped.txt" || fail "piped run failed"
rule=----------------------------------------------------------------
expected="ようこそ、Kirune の世界へ。
Welcome to Kirune, a player for text scenarios.

お名前は？  What is your name?
?太郎
こんにちは、太郎 さん！  Hello, 太郎!

数を三つ数えましょうか？  Shall I count to three? (yes/no)
?no
では、また今度。  Another time, then.

Enter で画面を消します。  Press Enter to clear the screen.
?

$rule
太郎 さん、遊んでくれてありがとう。
Thank you for playing, 太郎.

Kirune Version 0.01  written by the Kirune developers"
[ "$(cat "$WORK/piped.txt")" = "$expected" ] || { diff <(echo "$expected") "$WORK/piped.txt" >&2; fail "the piped run differs"; }
[ ! -s "$WORK/err.txt" ] || fail "stderr: $(cat "$WORK/err.txt")"
grep -q "$(printf '\033')" "$WORK/piped.txt" && fail "an escape sequence was written"
echo "piped: ok"
