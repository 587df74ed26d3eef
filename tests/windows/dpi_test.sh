#!/usr/bin/env bash
# The Windows player at 192 dots per inch (Wine's LogPixels), on the display of
# scripts/windows.sh test (smaller than 1920 x 1440): it opens at scale 2, a 1280 x 960 client area; in the
# field, Ctrl+Minus and Ctrl+Plus scale the window and type nothing, F11 fills the screen and
# goes back; the picture after the answer is the headless one with every pixel doubled.
# The registry value is given back at the end.
# Usage: dpi_test.sh KIRUNE.EXE KIRUNE-RUN.EXE
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
RUNNER=$(realpath "$2")
WINE_RUN=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run.sh
export LC_ALL=C.UTF-8
[ -n "${DISPLAY:-}" ] || { echo "dpi_test.sh: needs the display of scripts/windows.sh test" >&2; exit 1; }
. "$(dirname "$0")/../window/x_session.sh"

KEY='HKCU\Control Panel\Desktop'
saved=$("$WINE_RUN" reg query "$KEY" /v LogPixels 2>/dev/null | tr -d '\r' | sed -n 's/.*LogPixels *REG_DWORD *//p') || true
restore_dpi() {
    if [ -n "$saved" ]; then
        "$WINE_RUN" reg add "$KEY" /v LogPixels /t REG_DWORD /d "$((saved))" /f >/dev/null 2>&1 || true
    else
        "$WINE_RUN" reg delete "$KEY" /v LogPixels /f >/dev/null 2>&1 || true
    fi
}
trap 'restore_dpi; cleanup' EXIT
"$WINE_RUN" reg add "$KEY" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1 || fail "wine reg could not set LogPixels"

cp "$PLAYER" "$WORK/story.exe"
printf '%s\r\n' '!What is your name?' '(name)' '!Hello, %name%!' >"$WORK/story.txt"
(cd "$WORK" && "$WINE_RUN" "$RUNNER" --quiet --input Taro --png headless.png story.txt) >/dev/null ||
    fail "kirune-run.exe failed"
convert "$WORK/headless.png" -scale 200% "$WORK/doubled.png"

(cd "$WORK" && exec "$WINE_RUN" ./story.exe) >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
id=$(find_window "$CAPTION" 20)
[ -n "$id" ] || fail "no visible window captioned '$CAPTION':$(window_report)"
# The client area's size, as "WxH".
client_size() { xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
size_is() { [ "$(client_size)" = "$1" ]; }
size_is 1280x960 || fail "at 192 dpi the client area is $(client_size), not 1280x960"
echo "ok: at 192 dpi the window opens at scale 2 (1280 x 960)"

# White pixels in the rectangle "W x H + X + Y" of a new shot.
white_in() {
    shoot "$id" "$WORK/shot.png"
    convert "$WORK/shot.png" -crop "$1" +repage -format '%[fx:round(mean*w*h)]' info:
}
# The prompt's "?" in cell (0, 1), doubled.
prompted() { [ "$(white_in 20x40+0+40)" -gt 0 ]; }
retry 20 prompted || fail "the prompt never showed"
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool type --delay 50 Taro
xdotool key --clearmodifiers ctrl+minus
retry 5 size_is 640x480 || fail "Ctrl+Minus left the client area at $(client_size)"
xdotool key --clearmodifiers ctrl+plus
retry 5 size_is 1280x960 || fail "Ctrl+Plus left the client area at $(client_size)"
echo "ok: Ctrl+Minus and Ctrl+Plus in the field scale the window"
screen=$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
xdotool key F11
retry 5 size_is "$screen" || fail "F11 made the client area $(client_size), not the screen's $screen"
# On a screen smaller than 1920 x 1440, scale 2 is the largest that fits: centred, on black.
left=$(((${screen%x*} - 1280) / 2))
top=$(((${screen#*x} - 960) / 2))
retry 5 test "$(white_in "20x40+$left+$((top + 40))")" -gt 0 || fail "in fullscreen the prompt is not at ($left, $((top + 40)))"
[ "$(white_in "${left}x${screen#*x}+0+0")" = 0 ] || fail "in fullscreen the left margin is not black"
xdotool key F11
retry 5 size_is 1280x960 || fail "F11 again left the client area at $(client_size)"
echo "ok: F11 fills the screen and goes back"
xdotool key Return
shoot_until_equal "$id" "$WORK/window.png" "$WORK/doubled.png" 15 ||
    fail "the window differs from the doubled headless picture in $(pixels_differing "$WORK/window.png" "$WORK/doubled.png") pixels (the keys typed into the field?)"
echo "ok: the answer typed around the keys is 'Taro', and the window is the headless picture at scale 2"
close() { xdotool windowactivate --sync "$id" 2>/dev/null || true; xdotool key --clearmodifiers alt+F4; }
close
wait_player_exit 10
