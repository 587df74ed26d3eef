#!/usr/bin/env bash
# Japanese typed through a real input method into the Windows player's native field under Wine:
# fcitx5 with Anthy, reached through XIM on the display of scripts/windows.sh test (XMODIFIERS),
# with its own session bus and settings in a private home. nihongo, Space, Return: the conversion
# is confirmed into the field and the input is not complete; Return again completes it, 日本語
# is stored, and the window equals kirune-run's picture for the same answer. A daemon that does
# not come up fails the test with the reason.
# Usage: ime_test.sh KIRUNE.EXE KIRUNE-RUN.EXE
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
RUNNER=$(realpath "$2")
WINE_RUN=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run.sh
[ -n "${DISPLAY:-}" ] || { echo "ime_test.sh: needs the display of scripts/windows.sh test" >&2; exit 1; }
export PATH=/usr/bin:/bin:/usr/sbin:/sbin LC_ALL=C.UTF-8 NO_AT_BRIDGE=1
unset GTK_IM_MODULE QT_IM_MODULE XMODIFIERS DBUS_SESSION_BUS_ADDRESS KIRUNE_SCALE || true
. "$(dirname "$0")/../window/x_session.sh"
for tool in fcitx5 fcitx5-remote dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup.sh installs the input methods (scripts/packages/ime.txt)"
done
[ -e /usr/share/fcitx5/inputmethod/anthy.conf ] || fail "fcitx5-anthy is missing (scripts/packages/ime.txt)"
# Wine keeps its own prefix and locale: only the input method's side gets a private home.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache
export XDG_DATA_HOME=$WORK/home/.local/share XDG_RUNTIME_DIR=$WORK/runtime
export KIRUNE_WINE_DIR=${KIRUNE_WINE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build-win/wine}
mkdir -p "$XDG_CONFIG_HOME/fcitx5" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

BUS_PID=
IM_PID=
stop_session() {
    for pid in $IM_PID $BUS_PID; do kill "$pid" 2>/dev/null || true; done
    for pid in $IM_PID $BUS_PID; do wait "$pid" 2>/dev/null || true; done
    # What the bus started on its own carries the private home in its environment.
    local p
    for p in /proc/[0-9]*; do
        if { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "HOME=$HOME"; then kill "${p#/proc/}" 2>/dev/null || true; fi
    done
    cleanup
}
trap stop_session EXIT

dbus-daemon --session --nofork --print-address=4 4>"$WORK/bus" >"$WORK/bus.log" 2>&1 &
BUS_PID=$!
retry 10 test -s "$WORK/bus" || fail "the session bus did not start: $(cat "$WORK/bus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus")
export DBUS_SESSION_BUS_ADDRESS
# One group: the US keyboard and Anthy, which starts in Hiragana.
printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=anthy' '' \
    '[Groups/0/Items/0]' 'Name=keyboard-us' 'Layout=' '' '[Groups/0/Items/1]' 'Name=anthy' 'Layout=' '' \
    '[GroupOrder]' '0=Default' >"$XDG_CONFIG_HOME/fcitx5/profile"
fcitx5 --disable=wayland,waylandim,notificationitem,kimpanel >"$WORK/im.log" 2>&1 &
IM_PID=$!
fcitx_up() {
    kill -0 "$IM_PID" 2>/dev/null || fail "fcitx5 exited at start-up: $(cat "$WORK/im.log")"
    grep -q 'Loaded addon xim' "$WORK/im.log" && grep -q 'Loaded addon anthy' "$WORK/im.log"
}
retry 20 fcitx_up || fail "fcitx5 did not load its XIM server and Anthy: $(cat "$WORK/im.log")"

# 日本語 in code page 932 is \223\372\226\173\214\352.
cp "$PLAYER" "$WORK/story.exe"
printf '%s\r\n' '(a)' '!%a%' '$GAMENAME "done"' >"$WORK/story.txt"
(cd "$WORK" && "$WINE_RUN" "$RUNNER" --quiet --input "$(printf '\346\227\245\346\234\254\350\252\236')" --png headless.png story.txt) >/dev/null ||
    fail "kirune-run.exe failed"
# Wine's X driver opens the input method named by XMODIFIERS when the program starts.
(cd "$WORK" && exec env XMODIFIERS=@im=fcitx "$WINE_RUN" ./story.exe) >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
id=$(find_window "$CAPTION" 20)
[ -n "$id" ] || fail "no visible window captioned '$CAPTION':$(window_report)"
# The "?" in cell (0, 0).
white_in() {
    shoot "$id" "$WORK/shot.png"
    convert "$WORK/shot.png" -crop "$1" +repage -format '%[fx:round(mean*w*h)]' info:
}
prompted() { [ "$(white_in 10x20+0+0)" -gt 0 ]; }
retry 20 prompted || fail "the prompt never showed"
xdotool windowactivate --sync "$id" 2>/dev/null || true
# fcitx5 starts each input context with the plain keyboard: Anthy is switched on for the player.
fcitx_on() {
    fcitx5-remote -o >/dev/null 2>&1 || true
    [ "$(fcitx5-remote 2>/dev/null)" = 2 ]
}
retry 10 fcitx_on || fail "fcitx5 did not switch on for the player's window (no XIM client?): $(cat "$WORK/im.log")"
xdotool type --delay 100 nihongo
sleep 0.5
xdotool key space
sleep 0.5
xdotool key Return
# Confirmed: kanji in the field's line, and nothing below it (the input goes on).
confirmed() { [ "$(white_in 630x16+10+0)" -gt 40 ] && [ "$(white_in 640x460+0+20)" = 0 ]; }
retry 5 confirmed || fail "after nihongo, Space, Return the field does not hold the confirmed text alone (or the input completed)"
sleep 0.5
confirmed || fail "the Return that confirmed the conversion completed the input"
echo "ok: nihongo, Space, Return through fcitx5's XIM confirms the conversion into the field, and the input goes on"
xdotool key Return
shoot_until_equal "$id" "$WORK/window.png" "$WORK/headless.png" 15 ||
    fail "the window differs from the headless picture for 日本語 in $(pixels_differing "$WORK/window.png" "$WORK/headless.png") pixels"
echo "ok: Return again stores 日本語, and the window equals the headless picture"
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
wait_player_exit 10
