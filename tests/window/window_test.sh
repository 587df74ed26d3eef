#!/usr/bin/env bash
# The player with an empty script in a real window: its caption, a fixed, centred 640 x 480 client
# area showing only the cursor block at cell (0,0), its icon; idle, it takes no processor time; the
# picture comes back after the window was hidden; the window manager's close (Alt+F4 in openbox)
# ends it with status 0.
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
. "$(dirname "$0")/x_session.sh"

start_x
install_story ''
start_player

id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no visible window captioned '$CAPTION' within 10 s:$(window_report)"

geometry=$(xwininfo -id "$id")
width=$(echo "$geometry" | sed -n 's/^ *Width: *//p')
height=$(echo "$geometry" | sed -n 's/^ *Height: *//p')
[ "$width x $height" = "640 x 480" ] || fail "client area is $width x $height, not 640 x 480"
# Centred on the 1024 x 768 screen: the frame's corner is at (192, 144), the client area just inside.
left=$(echo "$geometry" | sed -n 's/^ *Absolute upper-left X: *//p')
top=$(echo "$geometry" | sed -n 's/^ *Absolute upper-left Y: *//p')
[ "$left" -ge 182 ] && [ "$left" -le 202 ] && [ "$top" -ge 134 ] && [ "$top" -le 184 ] \
    || fail "the window is not centred: its client area starts at ($left, $top)"

# A fixed frame: the window manager offers neither resizing nor maximizing.
actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
case $actions in
*RESIZE* | *MAXIMIZE*) fail "the window can be resized or maximized: $actions" ;;
esac
xprop -id "$id" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window has no 32 x 32 icon"

# Black everywhere but the white cursor block in the 10 x 20 cell at the top left.
convert -size 640x480 xc:black -fill white -draw 'rectangle 0,0 9,19' "$WORK/expected.png"
shoot_until_equal "$id" "$WORK/shot.png" "$WORK/expected.png" 5 \
    || fail "the picture is not the cursor block on black: $(pixels_differing "$WORK/shot.png" "$WORK/expected.png") pixels differ"

# Idle, the player sleeps: under 30 ms of processor time in 2 s (a polling loop takes most of it).
cpu_ms() {
    awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "/proc/$PLAYER_PID/stat"
}
before=$(cpu_ms)
sleep 2
used=$(($(cpu_ms) - before))
[ "$used" -lt 30 ] || fail "the idle player used $used ms of processor time in 2 s"

# Hidden and shown again, the window has lost its contents and must draw them anew.
xdotool windowminimize --sync "$id"
xdotool windowactivate --sync "$id" 2>/dev/null  # it may warn while no window is active
shoot_until_equal "$id" "$WORK/shot.png" "$WORK/expected.png" 5 \
    || fail "after minimize and restore the picture differs in $(pixels_differing "$WORK/shot.png" "$WORK/expected.png") pixels"

# Alt+F4 through the window manager's own key binding, which asks the window to close.
xdotool windowactivate --sync "$id" 2>/dev/null  # it may warn while no window is active
xdotool key --clearmodifiers alt+F4
wait_player_exit 5
[ "$PLAYER_STATUS" = 0 ] || fail "the player exited with status $PLAYER_STATUS"
echo "ok: caption, size, place, frame, icon, picture, idle, redraw and close"
