#!/usr/bin/env bash
# Japanese typed through a real input method (IBus or fcitx5, each with Anthy) into the player's
# real window: a commit by Return or keypad Enter never completes the input, a second one does;
# Backspace and Escape edit and cancel only the composition; the clause being converted carries
# the thicker underline, and moving it changes the picture; the candidate window opens under the
# composition, not at the field's left edge, at scale 1 and 2; a composition is kept in the field
# when the window loses the focus. At the end the window equals kirune-run's picture for the same
# inputs.
# Each run has its own X display, session bus, input method daemon and settings, in a private
# home under a temporary folder; a daemon that does not come up fails the test, with the reason.
# Usage: ime_test.sh ibus|fcitx5 PLAYER RUNNER
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
IM=$1
PLAYER=$2
RUNNER=$3
case $IM in ibus | fcitx5) ;; *) echo "ime_test.sh: the input method is ibus or fcitx5, not '$IM'" >&2; exit 2 ;; esac

# The Anthy engine of IBus is a Python script that must find the system's python3 (with its gi
# module) first; the session's own settings must not leak in.
export PATH=/usr/bin:/bin:/usr/sbin:/sbin
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# Otherwise GTK programs (the IBus panel) start the accessibility bus.
export NO_AT_BRIDGE=1
unset IBUS_ADDRESS GTK_IM_MODULE QT_IM_MODULE XMODIFIERS SDL_IM_MODULE DBUS_SESSION_BUS_ADDRESS KIRUNE_SCALE || true

. "$(dirname "$0")/x_session.sh"
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache
export XDG_DATA_HOME=$WORK/home/.local/share XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

BUS_PID=
IM_PID=
PANEL_PID=
OTHER_PID=
stop_session() {
    for pid in $OTHER_PID $PANEL_PID $IM_PID $BUS_PID; do kill "$pid" 2>/dev/null || true; done
    for pid in $OTHER_PID $PANEL_PID $IM_PID $BUS_PID; do wait "$pid" 2>/dev/null || true; done
    # What the bus and the daemon started on their own (dconf-service, the engine, IBus's helpers)
    # carries the private home in its environment: those are this test's too.
    local p
    for p in /proc/[0-9]*; do
        if { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "HOME=$HOME"; then
            kill "${p#/proc/}" 2>/dev/null || true
        fi
    done
    cleanup
}
trap stop_session EXIT

needed="dbus-daemon dbus-send xlogo"
case $IM in
ibus) needed="$needed ibus ibus-daemon gsettings /usr/libexec/ibus-engine-anthy /usr/libexec/ibus-ui-gtk3" ;;
fcitx5) needed="$needed fcitx5 fcitx5-remote /usr/share/fcitx5/inputmethod/anthy.conf" ;;
esac
for tool in $needed; do
    case $tool in /*) [ -e "$tool" ] ;; *) command -v "$tool" >/dev/null ;; esac ||
        fail "$tool is missing: scripts/setup.sh installs the input methods (scripts/packages/ime.txt)"
done
machine_id=$(cat /etc/machine-id 2>/dev/null || cat /var/lib/dbus/machine-id 2>/dev/null) ||
    fail "no D-Bus machine id in /etc/machine-id or /var/lib/dbus/machine-id (SDL finds IBus by it):" \
        "the dbus-daemon package makes one, and so does dbus-uuidgen --ensure"

# Room for the window at scale 2.
SCREEN=1400x1100 start_x

dbus-daemon --session --nofork --print-address=4 4>"$WORK/bus" >"$WORK/bus.log" 2>&1 &
BUS_PID=$!
retry 10 test -s "$WORK/bus" || fail "the session bus did not start: $(cat "$WORK/bus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus")
export DBUS_SESSION_BUS_ADDRESS

# True while process $1 runs (an exited child stays a zombie until it is waited for).
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state:0:1}" != Z ]
}
# The daemon's process must live while the test waits for it.
daemon_alive() {
    running "$IM_PID" || fail "the $IM daemon exited at start-up: $(cat "$WORK/im.log")"
}

bus_name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        "string:$1" 2>/dev/null | grep -q 'boolean true'
}

if [ "$IM" = ibus ]; then
    # Anthy starts in Latin input; it reads its mode once per engine process, so Hiragana is set
    # before the daemon starts the engine.
    gsettings set org.freedesktop.ibus.engine.anthy.common input-mode 0 2>"$WORK/gsettings.log" &&
        gsettings set org.freedesktop.ibus.general preload-engines "['anthy']" 2>>"$WORK/gsettings.log" ||
        fail "gsettings could not set Anthy up: $(cat "$WORK/gsettings.log")"
    # The panel (which draws the candidate window) starts once Anthy is the engine: started
    # with the daemon, it races the engine's start-up and may crash on its first candidates.
    ibus-daemon --replace --cache=refresh --panel=disable >"$WORK/im.log" 2>&1 &
    IM_PID=$!
    address_file=$XDG_CONFIG_HOME/ibus/bus/$machine_id-unix-${DISPLAY#:}
    address_written() { daemon_alive && test -s "$address_file"; }
    retry 20 address_written || fail "ibus-daemon wrote no address file $address_file: $(cat "$WORK/im.log")"
    # Anthy becomes the global engine from preload-engines; asking for it by name only helps.
    anthy_engine() {
        ibus engine anthy >/dev/null 2>&1 || true
        [ "$(ibus engine 2>/dev/null)" = anthy ]
    }
    retry 20 anthy_engine ||
        fail "IBus has no Anthy engine ($(ibus list-engine 2>&1 | grep -ci anthy) in ibus list-engine): $(cat "$WORK/im.log")"
    /usr/libexec/ibus-ui-gtk3 >"$WORK/panel.log" 2>&1 &
    PANEL_PID=$!
    # A lookup table shown before the panel has joined the daemon's bus never shows.
    ibus_address=$(sed -n 's/^IBUS_ADDRESS=//p' "$address_file")
    panel_up() {
        daemon_alive
        dbus-send --address="$ibus_address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.IBus.Panel 2>/dev/null | grep -q 'boolean true'
    }
    retry 20 panel_up || fail "the IBus panel (/usr/libexec/ibus-ui-gtk3) did not come up: $(cat "$WORK/panel.log")"
    player_env=(SDL_IM_MODULE=ibus XMODIFIERS=@im=ibus)
else
    # One group: the US keyboard and Anthy, which starts in Hiragana.
    mkdir -p "$XDG_CONFIG_HOME/fcitx5"
    printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=anthy' '' \
        '[Groups/0/Items/0]' 'Name=keyboard-us' 'Layout=' '' '[Groups/0/Items/1]' 'Name=anthy' 'Layout=' '' \
        '[GroupOrder]' '0=Default' >"$XDG_CONFIG_HOME/fcitx5/profile"
    fcitx5 --disable=wayland,waylandim,notificationitem,kimpanel >"$WORK/im.log" 2>&1 &
    IM_PID=$!
    # SDL asks for its input context under the portal's name, once, when it starts, and gives up
    # when the answer is slow: fcitx5 answers late while it still loads its addons, Anthy last.
    fcitx_up() {
        daemon_alive && bus_name_owned org.fcitx.Fcitx5 && bus_name_owned org.freedesktop.portal.Fcitx &&
            grep -q 'Loaded addon anthy' "$WORK/im.log"
    }
    retry 20 fcitx_up || fail "fcitx5 did not come up on the session bus: $(cat "$WORK/im.log")"
    player_env=(SDL_IM_MODULE=fcitx XMODIFIERS=@im=fcitx)
fi

# Five inputs, then the title says the script is done. Each input line's prompt stands in
# column 0 of its own row, so input k's field line is y = 20 (k - 1) .. 20 k - 1, from x = 10.
cp "$PLAYER" "$WORK/story"
printf '(a)\r\n(b)\r\n(c)\r\n(d)\r\n(e)\r\n$GAMENAME "done"\r\n' >"$WORK/story.txt"
(cd "$WORK" && exec env "${player_env[@]}" ./story) >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
id=$(find_window "$CAPTION" 20)
[ -n "$id" ] || fail "no visible window captioned '$CAPTION' within 20 s:$(window_report)"
xdotool windowactivate --sync "$id" 2>/dev/null || true
if [ "$IM" = fcitx5 ]; then
    # fcitx5 starts each input context with the plain keyboard: switch Anthy on (what Ctrl+Space
    # does) once the player's context has the focus.
    fcitx_on() {
        fcitx5-remote -o >/dev/null 2>&1 || true
        [ "$(fcitx5-remote 2>/dev/null)" = 2 ]
    }
    retry 10 fcitx_on || fail "fcitx5 did not switch on for the player's window: $(cat "$WORK/im.log")"
fi

# White pixels inside the rectangle "W x H + X + Y" of the PNG $1.
white_in() {
    convert "$1" -crop "$2" +repage -format '%[fx:round(mean*w*h)]' info:
}
# The columns of the field line of input $2 in the PNG $1 whose pixel in row $3 of the line is white,
# as "first last" ("-1 -1" when none): the underline rows are 17 (every clause) and 18 (the clause
# being converted).
white_span() {
    convert "$1" -crop "630x1+10+$((20 * ($2 - 1) + $3))" +repage -depth 8 txt:- |
        awk -F'[,:]' '/#FFFFFF/ { if (first == "") first = $1; last = $1 }
            END { if (first == "") print "-1 -1"; else print first + 10, last + 10 }'
}

KEY_DELAY=80
LINE=1          # the input being typed
SHOT=$WORK/shot.png
# Shoots until check $1 (a function of the shot, with further arguments) holds, for up to 5 s.
settle() {
    local tries=50
    while :; do
        shoot "$id" "$SHOT"
        "$@" && return 0
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}
underline() { white_span "$SHOT" "$LINE" 17; }
active_clause() { white_span "$SHOT" "$LINE" 18; }
composing() { [ "$(underline)" != "-1 -1" ]; }
# Committed text in the open field: glyphs on its line, no underline, and nothing echoed or
# prompted below it (the input is not complete).
committed() {
    [ "$(underline)" = "-1 -1" ] && [ "$(white_in "$SHOT" "630x16+10+$((20 * (LINE - 1)))")" -gt 24 ] &&
        [ "$(white_in "$SHOT" "640x$((480 - 20 * LINE))+0+$((20 * LINE))")" = 0 ]
}
# The next prompt: input $LINE is complete.
prompt_shown() {
    [ "$(white_in "$SHOT" "10x20+0+$((20 * (LINE - 1)))")" -gt 0 ] &&
        [ "$(white_in "$SHOT" "630x$((480 - 20 * (LINE - 1)))+10+$((20 * (LINE - 1)))")" -le 20 ]
}
type_keys() { xdotool type --delay "$KEY_DELAY" "$1"; }
press() { xdotool key --delay "$KEY_DELAY" "$@"; }
next_input() {
    LINE=$((LINE + 1))
    settle prompt_shown || fail "input $((LINE - 1)) did not complete on its second Enter"
}

settle prompt_shown || fail "the first prompt with its open field never showed"

candidate_window() {
    local w pid
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        pid=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
        case $(ps -o comm= -p "$pid" 2>/dev/null) in ibus-ui-gtk3 | fcitx5) echo "$w"; return 0 ;; esac
    done
    return 1
}
visible_windows() {
    local w pid
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        pid=$(xdotool getwindowpid "$w" 2>/dev/null) || pid=
        printf ' %s (%s)' "$(xdotool getwindowname "$w" 2>/dev/null)" "${pid:+$(ps -o comm= -p "$pid" 2>/dev/null)}"
    done
}
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# Fails unless the candidate window opens under the picture's point ($1, $2) at scale $3.
expect_candidate_under() {
    local cand cx cy x y
    # The panel draws its first candidate window slowly on a busy machine.
    cand=$(retry 8 candidate_window) || {
        [ -z "$PANEL_PID" ] || running "$PANEL_PID" || fail "the IBus panel has exited: $(cat "$WORK/panel.log")"
        fail "no candidate window after the second Space; visible windows:$(visible_windows)"
    }
    read -r cx cy _ _ <<<"$(geometry "$id")"
    read -r x y _ _ <<<"$(geometry "$cand")"
    echo "scale $3: candidate window at $((x - cx)),$((y - cy)) in the client area, the composition at $(($1 * $3)),$(($2 * $3))"
    [ "$x" -ge $((cx + $1 * $3 - 24)) ] && [ "$x" -le $((cx + $1 * $3 + 24)) ] &&
        [ "$y" -ge $((cy + ($2 + 20) * $3)) ] && [ "$y" -le $((cy + ($2 + 20) * $3 + 24)) ] ||
        fail "at scale $3 the candidate window is at $((x - cx)),$((y - cy)) in the client area," \
            "not under the composition at $(($1 * $3)),$(($2 * $3))"
}
window_width() { [ "$(geometry "$id" | cut -d' ' -f3)" = "$1" ]; }

# 1. Five kana committed with Return, then a conversion: the candidate window opens under the
#    composition, 80 pixels into the field; Return commits 日本語 and completes nothing.
type_keys aiueo
settle composing || fail "typing romaji shows no composition: is $IM with Anthy reaching the player?"
press Return
settle committed || fail "Return did not commit あいうえお into the field, or completed the input"
type_keys nihongo
press space
sleep 0.3
press space
expect_candidate_under 90 0 1
press Up Return
settle committed || fail "Return did not commit the conversion, or completed the input"
press Return
next_input

# 2. At scale 2 the input method gets the composition's place in the window's own pixels. The
#    conversion is committed, the scale set back, and the committed character deleted.
xdotool key --clearmodifiers ctrl+plus
retry 5 window_width 1280 || fail "Ctrl+Plus did not scale the window to 1280 pixels"
type_keys ka
press space
sleep 0.3
press space
expect_candidate_under 10 20 2
press Return
xdotool key --clearmodifiers ctrl+minus
retry 5 window_width 640 || fail "Ctrl+Minus did not scale the window back to 640 pixels"
settle committed || fail "Return did not commit the conversion at scale 2"
press BackSpace
settle prompt_shown || fail "Backspace did not leave the field empty"

# 3. か committed; あいう composed, Backspace takes its last kana, Escape cancels the rest; only か is
#    left in the field, and Return completes it.
type_keys ka
press Return
settle committed || fail "か was not committed"
type_keys aiu
settle composing || fail "no composition of あいう"
three=$(underline)
press BackSpace
two_kana() { [ "$(underline)" = "26 57" ]; }
settle two_kana || fail "Backspace during the composition: underline at $(underline), not under あい at 26..57 (before: $three)"
press Escape
settle committed || fail "Escape did not cancel the composition (underline at $(underline))"
press Return
next_input

# 4. A phrase in several clauses: the clause being converted has the two-pixel underline; Right moves
#    it to the next clause, which changes the picture.
type_keys watashinonamaeha
settle composing || fail "no composition of わたしのなまえは"
press space
converted() { [ "$(active_clause)" != "-1 -1" ]; }
settle converted || fail "the converted phrase shows no clause with the two-pixel underline (underline at $(underline))"
first=$(active_clause)
cp "$SHOT" "$WORK/first-clause.png"
press Right
moved() { [ "$(active_clause)" != "-1 -1" ] && [ "$(active_clause)" != "$first" ]; }
settle moved || fail "Right did not move the clause being converted (still at $first)"
[ "$(pixels_differing "$SHOT" "$WORK/first-clause.png")" != 0 ] || fail "moving the clause left the picture alone"
echo "clause being converted: at $first, after Right at $(active_clause); whole underline $(underline)"
press Return
settle committed || fail "Return did not commit the clauses, or completed the input"
press Return
next_input

# 5. The keypad's Enter commits without completing, and then completes.
type_keys ka
settle composing || fail "no composition of か"
press KP_Enter
settle committed || fail "keypad Enter did not commit か, or completed the input"
press KP_Enter
next_input

# 6. The window loses the focus during a composition: the field keeps what was composed, as text;
#    with the focus back, Return completes it.
type_keys sa
settle composing || fail "no composition of さ"
xlogo -geometry 100x100+0+0 >/dev/null 2>&1 &
OTHER_PID=$!
other=$(timeout 5 xdotool search --sync --onlyvisible --class xlogo 2>/dev/null | head -n 1) || true
[ -n "$other" ] || fail "no second window to take the focus"
xdotool windowactivate --sync "$other" 2>/dev/null || true
settle committed || fail "the composition did not stay in the field as text when the focus went (underline at $(underline))"
xdotool windowactivate --sync "$id" 2>/dev/null || true
sleep 0.3
shoot "$id" "$SHOT"
committed || fail "with the focus back, the field no longer shows さ alone as text"
press Return

caption_done() { [ "$(xdotool getwindowname "$id")" = done ]; }
retry 10 caption_done || fail "the script did not finish; caption '$(xdotool getwindowname "$id")'"
"$RUNNER" --input 'あいうえお日本語' --input 'か' --input '私の名前は' --input 'か' --input 'さ' \
    --png "$WORK/headless.png" "$WORK/story.txt" >"$WORK/headless.txt" 2>&1 ||
    fail "kirune-run failed: $(cat "$WORK/headless.txt")"
shoot_until_equal "$id" "$SHOT" "$WORK/headless.png" 3 ||
    fail "the window differs from kirune-run's picture for the same inputs in $(pixels_differing "$SHOT" "$WORK/headless.png") pixels"
# The close button's way out ends the player cleanly (a sanitized build reports leaks here).
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
wait_player_exit 5
[ "$PLAYER_STATUS" = 0 ] || fail "the player exited with status $PLAYER_STATUS"
echo "ok: $IM with Anthy: commits, editing, clauses, candidate window, focus loss, picture"
