#!/usr/bin/env bash
# Line input in a real window: the field opens at the prompt over the grid; it takes typed text,
# the editing keys (Home, End, Left, Delete, Backspace) and pastes (Ctrl+V, Shift+Insert: up to
# the first line break); both Enter keys, with or without Shift, complete the input, which the
# script then checks. Typed and pasted Japanese arrives as code page 932, and a code page 932
# caption shows as UTF-8. Afterwards the field is gone and the grid shows the echoed line.
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
export LC_ALL=C.UTF-8
. "$(dirname "$0")/x_session.sh"
for tool in xclip xmodmap; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

start_x
# あ gets a key of its own, before the player starts: otherwise xdotool remaps a spare key for each
# such character while typing, and a key event may then be read with the wrong map.
kana_key=$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 { key = $2 } END { print key }')
[ -n "$kana_key" ] || fail "no spare key code for あ"
xmodmap -e "keycode $kana_key = U3042"
# In code page 932: \202\240 is あ, \202\242 is い.
install_story "$(printf '%b\n' '(name)' '?name="abc" $GAMENAME "typed abc"' '?name<>"abc" $GAMENAME "typed other"' \
    '(kana)' '?kana="\202\240\202\242" $GAMENAME "got \202\240\202\242"' '?kana<>"\202\240\202\242" $GAMENAME "got other"')"
start_player

id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no visible window captioned '$CAPTION' within 10 s:$(window_report)"
xdotool windowactivate --sync "$id" 2>/dev/null

# White pixels inside the rectangle "W x H + X + Y" of the PNG $1.
white_in() {
    convert "$1" -crop "$2" +repage -format '%[fx:round(mean*w*h)]' info:
}

# The prompt "?" in cell (0,0), and the open field from x = 10 on: black with the caret at its
# left edge, hiding the cursor block that the prompt left in cell (1,0).
prompt_shown() {
    shoot "$id" "$WORK/shot.png"
    [ "$(white_in "$WORK/shot.png" 10x20+0+0)" -gt 0 ] && [ "$(white_in "$WORK/shot.png" 10x20+0+0)" -lt 200 ] \
        && [ "$(white_in "$WORK/shot.png" 630x480+10+0)" -le 20 ]
}
retry 5 prompt_shown || fail "no prompt with an open field; white pixels right of the prompt: $(white_in "$WORK/shot.png" 630x480+10+0)"

clipboard_holds() {
    [ "$(xclip -selection clipboard -o 2>/dev/null | od -An -c)" = "$(printf '%s' "$1" | od -An -c)" ]
}

# Puts $1 on the clipboard. xclip stays in the background as its owner until the display goes;
# it may take the ownership only after its first process returned, so wait for that.
set_clipboard() {
    printf '%s' "$1" | xclip -selection clipboard -i 2>/dev/null
    retry 5 clipboard_holds "$1" || fail "could not put '$1' on the clipboard"
}

# "xac" -> Home, Delete: "ac" -> End, Left, paste "b": "abc" -> End, "d", Backspace: "abc".
xdotool type --delay 50 xac
xdotool key --delay 50 Home Delete End Left
set_clipboard "$(printf 'b\nnot this line')"
xdotool key --clearmodifiers ctrl+v
xdotool key --delay 50 End
xdotool type --delay 50 d
xdotool key --delay 50 BackSpace

# The text shows in the field, on its first line only.
text_in_field() {
    shoot "$id" "$WORK/typed.png"
    [ "$(white_in "$WORK/typed.png" 40x16+10+0)" -gt 20 ] && [ "$(white_in "$WORK/typed.png" 640x460+0+20)" = 0 ]
}
retry 5 text_in_field || fail "the typed text does not show on the field's first line alone"

# The keypad's Enter completes an input like the main one.
xdotool key KP_Enter
done_id=$(find_window 'typed abc' 5)
[ -n "$done_id" ] || fail "keypad Enter did not complete the input as 'abc'; caption: '$(xdotool getwindowname "$id")'"

# The field has left row 0: the line "?abc" in its cells 0-3 and nothing else; the script goes on
# at once, so row 1 holds the cursor block or already the next prompt.
echoed_line() {
    shoot "$id" "$WORK/after.png"
    [ "$(white_in "$WORK/after.png" 40x20+0+0)" -gt 20 ] \
        && [ "$(white_in "$WORK/after.png" 600x20+40+0)" = 0 ] \
        && [ "$(white_in "$WORK/after.png" 10x20+0+20)" -gt 0 ] \
        && [ "$(white_in "$WORK/after.png" 640x440+0+40)" = 0 ]
}
retry 5 echoed_line || fail "after Enter the picture is not the echoed line with the cursor below it"

# The second input: あ typed, い pasted with Shift+Insert.
prompt_again() {
    shoot "$id" "$WORK/shot.png"
    [ "$(white_in "$WORK/shot.png" 10x20+0+20)" -gt 0 ] && [ "$(white_in "$WORK/shot.png" 10x20+0+20)" -lt 200 ] \
        && [ "$(white_in "$WORK/shot.png" 630x20+10+20)" -le 20 ]
}
retry 5 prompt_again || fail "no second prompt with an open field"
xdotool type --delay 50 'あ'
set_clipboard "$(printf 'い\r\nう')"
xdotool key --clearmodifiers shift+Insert
# Enter with Shift held completes it too.
xdotool key shift+Return
caption_is() {
    [ "$(xdotool getwindowname "$id")" = "$1" ]
}
retry 5 caption_is 'got あい' || fail "the second input was not あい; caption: '$(xdotool getwindowname "$id")'"

# Alt+F4 through the window manager.
xdotool windowactivate --sync "$id" 2>/dev/null
xdotool key --clearmodifiers alt+F4
wait_player_exit 5
[ "$PLAYER_STATUS" = 0 ] || fail "the player exited with status $PLAYER_STATUS"
echo "ok: typing, editing keys, pastes, Enter, code page 932 both ways, and the field's picture"
