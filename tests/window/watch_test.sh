#!/usr/bin/env bash
# Live reload in a real window: "kirune --watch" plays a script, a name is typed, then the file is
# rewritten. The window must come to show what kirune-run draws headless for the new script with
# the same answer, and the player must say on standard error what it replayed.
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
RUNNER=$2
export LC_ALL=C.UTF-8
. "$(dirname "$0")/x_session.sh"

start_x
printf '%s\n' '!What is your name?' '(name)' '!Hello, %name%.' >"$WORK/story.txt"
"$RUNNER" --input Taro --png "$WORK/before.png" "$WORK/story.txt" >/dev/null || fail "kirune-run failed"
(cd "$WORK" && exec "$PLAYER" --watch story.txt) >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!

id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no visible window captioned '$CAPTION' within 10 s:$(window_report)"
prompt_shown() {
    shoot "$id" "$WORK/shot.png"
    [ "$(convert "$WORK/shot.png" -crop 10x20+0+20 +repage -format '%[fx:round(mean*w*h)]' info:)" -gt 0 ]
}
retry 10 prompt_shown || fail "the prompt never showed"
sleep 0.2
xdotool type --window "$id" --delay 50 Taro
xdotool key --window "$id" Return
shoot_until_equal "$id" "$WORK/window.png" "$WORK/before.png" 15 ||
    fail "before the change, the window differs from the headless picture in $(pixels_differing "$WORK/window.png" "$WORK/before.png") pixels"

# An editor's save: a new file written beside the old one and moved over it.
printf '%s\n' '!Your name, please?' '(name)' '!Welcome back, %name%!' '!(reloaded)' >"$WORK/story.new"
mkdir "$WORK/after"
cp "$WORK/story.new" "$WORK/after/story.txt"
"$RUNNER" --input Taro --png "$WORK/after.png" "$WORK/after/story.txt" >/dev/null || fail "kirune-run failed on the new script"
mv "$WORK/story.new" "$WORK/story.txt"
shoot_until_equal "$id" "$WORK/window.png" "$WORK/after.png" 15 ||
    fail "after the change, the window differs from the headless picture of the new script in $(pixels_differing "$WORK/window.png" "$WORK/after.png") pixels"
grep -q 'kirune: reloaded story.txt: replayed 1 of 1 answer; playing on live' "$WORK/player.err" ||
    fail "no notice of the replay on standard error"
echo "the window follows the changed script with the answer replayed"
