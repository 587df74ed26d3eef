#!/usr/bin/env bash
# Files named in Japanese, in a folder named in Japanese: kirune-run --png, --coverage and --lint
# read and write them, and refuse, with status 2, to write a picture or a tracefile over a script
# so named, leaving it byte for byte; the player plays such a script named on its command line,
# and the one beside a copy of itself so named. On Linux it starts its own X display; given .exe
# programs it runs them under Wine on the display and Wine session of scripts/windows.sh test.
# Usage: japanese_names_test.sh KIRUNE KIRUNE-RUN
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$(realpath "$1")
RUNNER=$(realpath "$2")
WINE_RUN=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run.sh
export LC_ALL=C.UTF-8
. "$(dirname "$0")/x_session.sh"

case $PLAYER in
*.exe)
    [ -n "${DISPLAY:-}" ] || fail "needs the display of scripts/windows.sh test"
    exe=.exe
    launcher=("$WINE_RUN")
    ;;
*)
    start_x
    exe=
    launcher=()
    ;;
esac

FOLDER=物語
SCRIPT=$FOLDER/はじめ.txt
mkdir "$WORK/$FOLDER"
# In code page 932: its caption はじめ, then こんにちは、世界.
printf '%b\r\n' '$GAMENAME "\202\315\202\266\202\337"' '!\202\261\202\361\202\311\202\277\202\315\201\101\220\242\212\105' >"$WORK/$SCRIPT"
cp "$WORK/$SCRIPT" "$WORK/original.txt"
CAPTION_JA=はじめ

# Runs kirune-run in the work folder; sets STATUS, leaves its output in runner.out and runner.err.
runner() {
    STATUS=0
    (cd "$WORK" && exec "${launcher[@]}" "$RUNNER" "$@") >"$WORK/runner.out" 2>"$WORK/runner.err" || STATUS=$?
}
expect_status() {
    [ "$STATUS" = "$1" ] || fail "kirune-run $2 exited with $STATUS, not $1: $(cat "$WORK/runner.err")"
}
expect_err() {
    [ "$(cat "$WORK/runner.err")" = "$1" ] || fail "kirune-run $2 wrote '$(cat "$WORK/runner.err")', not '$1'"
}
script_intact() {
    cmp -s "$WORK/$SCRIPT" "$WORK/original.txt" || fail "$1 changed the script $SCRIPT"
}

# 1. A picture or a tracefile over the script: refused, and the script stays as it was.
runner --quiet --png "$SCRIPT" "$FOLDER/s.txt"
expect_status 2 "--png $SCRIPT"
expect_err "kirune-run: '$SCRIPT' exists and is not a PNG file: it is left alone; name another file or remove it first" "--png $SCRIPT"
script_intact "--png $SCRIPT"
runner --quiet --coverage "$SCRIPT" "$FOLDER/s.txt"
expect_status 2 "--coverage $SCRIPT"
expect_err "kirune-run: '$SCRIPT' exists and is not an lcov tracefile: it is left alone; name another file or remove it first" "--coverage $SCRIPT"
script_intact "--coverage $SCRIPT"
echo "ok: --png and --coverage leave the script $SCRIPT alone, with status 2"

# 2. The picture, written, and written again over itself (a file of its own kind).
for round in 1 2; do
    runner --quiet --png "$FOLDER/絵.png" "$SCRIPT"
    expect_status 0 "--png $FOLDER/絵.png (round $round)"
    [ "$(head -c 8 "$WORK/$FOLDER/絵.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$FOLDER/絵.png is no PNG file"
done
[ "$(cat "$WORK/runner.out")" = "こんにちは、世界" ] || fail "the transcript is '$(cat "$WORK/runner.out")'"
echo "ok: --png writes $FOLDER/絵.png, and over it again"

# 3. The tracefile names the script by its absolute path, in UTF-8.
for round in 1 2; do
    runner --quiet --coverage "$FOLDER/はじめ.info" "$SCRIPT"
    expect_status 0 "--coverage $FOLDER/はじめ.info (round $round)"
done
source=$(sed -n 's/^SF://p' "$WORK/$FOLDER/はじめ.info")
case $source in
*/$FOLDER/はじめ.txt | *\\$FOLDER\\はじめ.txt) ;;
*) fail "the tracefile names the script '$source'" ;;
esac
grep -qx 'DA:1,1' "$WORK/$FOLDER/はじめ.info" && grep -qx 'DA:2,1' "$WORK/$FOLDER/はじめ.info" ||
    fail "the tracefile does not count both lines: $(cat "$WORK/$FOLDER/はじめ.info")"
echo "ok: --coverage writes $FOLDER/はじめ.info naming $source"

# 4. Lint: a clean script, one with a finding, one that does not exist.
runner --lint "$SCRIPT"
expect_status 0 "--lint $SCRIPT"
printf '%s\r\n' '/#nowhere' >"$WORK/$FOLDER/つづき.txt"
runner --lint "$FOLDER/つづき.txt"
expect_status 1 "--lint $FOLDER/つづき.txt"
case $(cat "$WORK/runner.out") in "$FOLDER/つづき.txt:1: warning: "*) ;; *) fail "--lint reported '$(cat "$WORK/runner.out")'" ;; esac
runner --lint "$FOLDER/ない.txt"
expect_status 2 "--lint $FOLDER/ない.txt"
expect_err "kirune-run: $FOLDER/ない.txt: No such file or directory" "--lint $FOLDER/ない.txt"
echo "ok: --lint reads $SCRIPT and names $FOLDER/つづき.txt and $FOLDER/ない.txt"

# 5. The player: the script named on its command line, then the one beside a copy named after
# it; both show the caption the script sets and the picture kirune-run drew.
close_window() {
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
    wait_player_exit 5
    [ "$PLAYER_STATUS" = 0 ] || fail "the player exited with status $PLAYER_STATUS"
}
play_and_compare() {
    local id
    id=$(find_window "$CAPTION_JA" 20)
    [ -n "$id" ] || fail "$1: no visible window captioned '$CAPTION_JA'"
    shoot_until_equal "$id" "$WORK/window.png" "$WORK/$FOLDER/絵.png" 10 ||
        fail "$1: the window differs from the headless picture in $(pixels_differing "$WORK/window.png" "$WORK/$FOLDER/絵.png") pixels"
    close_window "$id"
}
(cd "$WORK" && exec "${launcher[@]}" "$PLAYER" "$SCRIPT") >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
play_and_compare "kirune $SCRIPT"
echo "ok: kirune $SCRIPT plays it"
cp "$PLAYER" "$WORK/$FOLDER/はじめ$exe"
(cd "$WORK/$FOLDER" && exec "${launcher[@]}" "./はじめ$exe") >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
play_and_compare "$FOLDER/はじめ$exe"
script_intact "the player"
echo "ok: $FOLDER/はじめ$exe plays the script beside it"
