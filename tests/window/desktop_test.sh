#!/usr/bin/env bash
# The player as a desktop program, in a real window: "kirune PATH" plays a script named in another
# letter case with its own caption; at scale 2 the picture is the headless one with every pixel
# doubled; Ctrl+Minus and Ctrl+Plus while the field is open resize the window and leave the
# field's text and the run alone; F11 fills the screen with the picture centred at the largest
# scale on black, and F11 again goes back; Xft.dpi 144 opens at scale 2; --version opens nothing.
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$(realpath "$1")
RUNNER=$(realpath "$2")
export LC_ALL=C.UTF-8
. "$(dirname "$0")/x_session.sh"

# No display is needed to tell the version.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$PLAYER" --version) || fail "--version failed"
[ "$version" = "$(printf 'kirune 0.01\nLicense: GPL-3.0-or-later')" ] || fail "--version printed '$version'"

# 1400 x 1100: scale 2 fits as a window (1280 x 960) and is the largest in fullscreen, centred
# at (60, 70).
SCREEN=1400x1100 start_x
mkdir "$WORK/Old.Games"
printf '%s\r\n' '$GAMENAME "Scaled story"' '!Hello' '(name)' '?name="abc" $GAMENAME "typed abc"' '!%name%' \
    >"$WORK/Old.Games/STORY.TXT"
"$RUNNER" --input abc --png "$WORK/headless.png" "$WORK/Old.Games/STORY.TXT" >/dev/null || fail "kirune-run failed"
convert "$WORK/headless.png" -scale 200% "$WORK/doubled.png"
convert -size 1400x1100 xc:black "$WORK/doubled.png" -geometry +60+70 -composite "$WORK/fullscreen.png"

(cd "$WORK" && KIRUNE_SCALE=2 exec "$PLAYER" Old.Games/story.txt) >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
id=$(find_window 'Scaled story')
[ -n "$id" ] || fail "no visible window captioned 'Scaled story' within 10 s:$(window_report)"
xdotool windowactivate --sync "$id" 2>/dev/null

size_is() {
    [ "$(xwininfo -id "$id" | sed -n 's/^ *Width: *//p')x$(xwininfo -id "$id" | sed -n 's/^ *Height: *//p')" = "$1" ]
}
size_is 1280x960 || fail "at scale 2 the client area is not 1280 x 960"

# The prompt "?" in cell (0, 1), doubled, with the field open behind it.
prompt_shown() {
    shoot "$id" "$WORK/shot.png"
    [ "$(convert "$WORK/shot.png" -crop 20x40+0+40 +repage -format '%[fx:round(mean*w*h)]' info:)" -gt 0 ]
}
retry 10 prompt_shown || fail "the prompt never showed"
sleep 0.2
xdotool type --delay 50 abc
xdotool key --clearmodifiers ctrl+minus
retry 5 size_is 640x480 || fail "Ctrl+Minus did not bring the window to 640 x 480"
xdotool key --clearmodifiers ctrl+plus
retry 5 size_is 1280x960 || fail "Ctrl+Plus did not bring the window back to 1280 x 960"
xdotool key Return
retry 5 find_window 'typed abc' 1 >/dev/null || fail "the field did not hold 'abc'; caption: '$(xdotool getwindowname "$id")'"
shoot_until_equal "$id" "$WORK/window.png" "$WORK/doubled.png" 10 ||
    fail "the window differs from the doubled headless picture in $(pixels_differing "$WORK/window.png" "$WORK/doubled.png") pixels"

xdotool key F11
retry 5 size_is 1400x1100 || fail "F11 did not make the window cover the screen"
shoot_until_equal "$id" "$WORK/window.png" "$WORK/fullscreen.png" 5 ||
    fail "in fullscreen the picture is not centred at scale 2 on black: $(pixels_differing "$WORK/window.png" "$WORK/fullscreen.png") pixels differ"
xdotool key F11
retry 5 size_is 1280x960 || fail "F11 again did not bring the window back to 1280 x 960"
shoot_until_equal "$id" "$WORK/window.png" "$WORK/doubled.png" 5 || fail "after fullscreen the window's picture differs"

xdotool key --clearmodifiers alt+F4
wait_player_exit 5
[ "$PLAYER_STATUS" = 0 ] || fail "the player exited with status $PLAYER_STATUS"

# The desktop's scaling: Xft.dpi 144 opens at scale 2.
echo 'Xft.dpi: 144' | xrdb -merge
install_story ''
start_player
id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no window with Xft.dpi 144:$(window_report)"
size_is 1280x960 || fail "with Xft.dpi 144 the client area is not 1280 x 960"
echo "ok: kirune PATH in another case, scale 2 pixel for pixel, Ctrl+Minus/Plus during input, F11, Xft.dpi, --version"
