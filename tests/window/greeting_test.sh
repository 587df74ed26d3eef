#!/usr/bin/env bash
# End to end: a script asks for a name, typed with xdotool, and greets it, in Japanese and English.
# The window's picture at the end must equal, pixel for pixel, the picture kirune-run draws
# headless for the same script and input.
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
RUNNER=$2
export LC_ALL=C.UTF-8
. "$(dirname "$0")/x_session.sh"

start_x
# In code page 932: \202\261\202\361\202\311\202\277\202\315 is こんにちは.
install_story "$(printf '%b\n' '!What is your name?' '(name)' '!\202\261\202\361\202\311\202\277\202\315, %name%!' '!Bye.')"
"$RUNNER" --input Taro --png "$WORK/headless.png" "$WORK/story.txt" >/dev/null || fail "kirune-run failed"
start_player

id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no visible window captioned '$CAPTION' within 10 s:$(window_report)"

# The prompt comes after 19 bytes and a line break: about 1 s. Typing into a field that is not
# open yet would be lost, so wait for the prompt's cell (0, 1) to show the "?" with the field
# open behind it.
prompt_shown() {
    shoot "$id" "$WORK/shot.png"
    [ "$(convert "$WORK/shot.png" -crop 10x20+0+20 +repage -format '%[fx:round(mean*w*h)]' info:)" -gt 0 ]
}
retry 10 prompt_shown || fail "the prompt never showed"
sleep 0.2
xdotool type --window "$id" --delay 50 Taro
xdotool key --window "$id" Return

# The greeting and "Bye." take about 1.5 s; then the picture must settle on the headless one.
shoot_until_equal "$id" "$WORK/window.png" "$WORK/headless.png" 15 ||
    fail "the window differs from the headless picture in $(pixels_differing "$WORK/window.png" "$WORK/headless.png") pixels"
echo "the window equals the headless picture"
