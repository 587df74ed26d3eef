#!/usr/bin/env bash
# The Windows player's real window under Wine, on the X display and Wine session that
# scripts/windows.sh starts: the demo's Japanese caption, a name typed into the native field and
# greeted (the picture equal to kirune-run's headless one, pixel for pixel), Alt+F4 during a print
# deferred to the end of the print, and the message box for a script that cannot be read.
# Usage: window_test.sh KIRUNE.EXE KIRUNE-RUN.EXE
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
RUNNER_EXE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
WINE_RUN=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run.sh
export LC_ALL=C.UTF-8
[ -n "${DISPLAY:-}" ] || { echo "window_test.sh: needs the display of scripts/windows.sh test" >&2; exit 1; }
# The helpers of the Linux window tests: finding, shooting and comparing windows; clean-up.
. "$(dirname "$0")/../window/x_session.sh"
CLIP_PID=
WRITER_PID=
trap 'for pid in $CLIP_PID $WRITER_PID; do kill "$pid" 2>/dev/null || true; done; cleanup' EXIT

# Alt+F4 as the user gives it: openbox takes the key for its close binding and asks the window to
# close, which Wine hands to the window as the system menu's Close, as Windows does for Alt+F4.
# (Keys sent straight to the window with modifiers stay held in the X server.)
close_window() {
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
}

# Copies the player into the work folder as NAME.exe beside NAME.txt holding the bytes $2.
install_as() {
    cp "$PLAYER" "$WORK/$1.exe"
    printf '%s' "$2" >"$WORK/$1.txt"
}

# Starts NAME.exe from the work folder with the arguments that follow.
start_exe() {
    local name=$1
    shift
    (cd "$WORK" && exec "$WINE_RUN" "./$name.exe" "$@") >"$WORK/player.out" 2>"$WORK/player.err" &
    PLAYER_PID=$!
}

# The number of white pixels in cell (column $2, row $3) of the PNG $1.
cell_white() {
    convert "$1" -crop "10x20+$(($2 * 10))+$(($3 * 20))" +repage -format '%[fx:round(mean*w*h)]' info:
}

# 1. The demo: its caption, set by its first line, is Japanese; closing it at rest is at once.
install_as demo "$(cat "$(dirname "$0")/../../examples/demo.txt")"
start_exe demo
caption=$(printf 'Kirune \343\203\207\343\203\242 - Demo')  # "Kirune デモ - Demo"
id=$(find_window "$caption" 20)
[ -n "$id" ] || fail "no visible window captioned '$caption'"
echo "ok: the demo's window is captioned '$caption'"
geometry=$(xwininfo -id "$id")
case $geometry in *"Width: 640"*"Height: 480"*) ;; *) fail "the client area is not 640 x 480: $geometry" ;; esac
# The name prompt: cell (0, 4) shows the "?" once the field is open behind it.
prompt_at_row() {
    shoot "$id" "$WORK/shot.png"
    [ "$(cell_white "$WORK/shot.png" 0 "$1")" -gt 0 ]
}
retry 20 prompt_at_row 4 || fail "the demo never asked for the name"
# The "?" is a print of its own: a close during its pause would wait for a tick that never comes
# while the run rests for input.
sleep 0.3
close_window "$id"
wait_player_exit 5
[ "$PLAYER_STATUS" = 0 ] || fail "the demo exited with status $PLAYER_STATUS"
echo "ok: Alt+F4 at rest closes the window at once"

# 2. A name typed into the native field is greeted; the picture equals the headless one.
# In code page 932: \202\261\202\361\202\311\202\277\202\315 is こんにちは.
install_as story "$(printf '%b\n' '!What is your name?' '(name)' '!\202\261\202\361\202\311\202\277\202\315, %name%!' '!Bye.')"
name=$(printf 'Taro \345\244\252\351\203\216')  # "Taro 太郎"
(cd "$WORK" && "$WINE_RUN" "$RUNNER_EXE" --input "$name" --png headless.png story.txt) >/dev/null 2>"$WORK/runner.err" ||
    fail "kirune-run.exe failed: $(cat "$WORK/runner.err")"
start_exe story
id=$(find_window "$CAPTION" 20)
[ -n "$id" ] || fail "no visible window captioned '$CAPTION'"
retry 20 prompt_at_row 1 || fail "the prompt never showed"
sleep 0.2
# The Latin part typed, the Japanese part pasted with Ctrl+V: xdotool types a character that has
# no key by remapping a key for a moment, and Wine, which reads the new mapping only when the key
# arrives, loses some of them.
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool type --delay 50 "${name%% *} "
printf '%s' "${name#* }" >"$WORK/paste.txt"
xclip -quiet -selection clipboard -i "$WORK/paste.txt" >/dev/null 2>&1 &
CLIP_PID=$!
sleep 0.3
xdotool key --clearmodifiers ctrl+v
sleep 0.3
xdotool key Return
shoot_until_equal "$id" "$WORK/window.png" "$WORK/headless.png" 15 ||
    { [ -z "${KIRUNE_TEST_ARTIFACTS:-}" ] || cp "$WORK/window.png" "$WORK/headless.png" "$KIRUNE_TEST_ARTIFACTS/"; false; } ||
    fail "the window differs from the headless picture in $(pixels_differing "$WORK/window.png" "$WORK/headless.png") pixels"
kill "$CLIP_PID" 2>/dev/null || true
wait "$CLIP_PID" 2>/dev/null || true
echo "ok: '$name' typed and pasted into the field is greeted, and the window equals the headless picture"
close_window "$id"
wait_player_exit 5

# 3. Alt+F4 during a print: refused and remembered; the window closes at the tick after the
# print, before the next line runs. The script is named on the command line, in capitals.
printf '%s\n' '!The quick brown fox jumps over the lazy dog, again and again.' '!This line never shows.' >"$WORK/long.txt"
start_exe story LONG.TXT
id=$(find_window "$CAPTION" 20)
[ -n "$id" ] || fail "no visible window captioned '$CAPTION'"
# True once cell (column $1, row 0) shows its character.
printed() {
    shoot "$id" "$WORK/shot.png"
    [ "$(cell_white "$WORK/shot.png" "$1" 0)" -gt 0 ]
}
retry 10 printed 1 || fail "the print never started"
close_window "$id"
sleep 0.5
player_gone && fail "Alt+F4 during the print closed the window at once"
retry 5 printed 40 || fail "the print did not go on after Alt+F4"
wait_player_exit 5
[ "$PLAYER_STATUS" = 0 ] || fail "the player exited with status $PLAYER_STATUS"
echo "ok: kirune.exe PATH plays PATH; Alt+F4 during a print is deferred to its end"

# 4. A script that exists but cannot be read: another program holds it open for writing, and
# the player's open denies writers. (Wine takes a socket for no file at all.)
rm -f "$WORK/story.txt"
(cd "$WORK" && exec "$WINE_RUN" cmd /c "set /p x= > story.txt") < <(sleep 30) >/dev/null 2>&1 &
WRITER_PID=$!
retry 10 test -e "$WORK/story.txt" || fail "no program holds story.txt open"
start_exe story
box=$(find_window "Kirune" 20)
[ -n "$box" ] || fail "no message box captioned 'Kirune'"
echo "ok: an unreadable script shows the message box"
# Dismissed with Enter; Wine may swap the box's X window while it sets it up, so the key goes to
# whatever has the focus.
sleep 0.5
xdotool windowactivate --sync "$(find_window "Kirune" 5)" 2>/dev/null || true
xdotool key Return
id=$(find_window "$CAPTION" 20)
[ -n "$id" ] || fail "no window after the message box"
close_window "$id"
wait_player_exit 5
kill "$WRITER_PID" 2>/dev/null || true
wait "$WRITER_PID" 2>/dev/null || true
echo "the Windows player's window passed"
