#!/usr/bin/env bash
# The player's --speak in a real window: with a private speech-dispatcher whose output module
# writes what it would say to a file, a story is played, a name typed with xdotool, and the rows
# spoken are checked in order; Escape reaches the speech, not the field. Then with no speech
# service at all: one line on standard error, and the story plays on.
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
export LC_ALL=C.UTF-8
. "$(dirname "$0")/../window/x_session.sh"
SPEECHD_PID=
stop_speech() {
    [ -z "$SPEECHD_PID" ] || { kill "$SPEECHD_PID" 2>/dev/null || true; wait "$SPEECHD_PID" 2>/dev/null || true; }
    cleanup
}
trap stop_speech EXIT
command -v speech-dispatcher >/dev/null || fail "speech-dispatcher is not installed (scripts/setup.sh installs it)"

mkdir -p "$WORK/speech/modules"
cat > "$WORK/speech/speechd.conf" <<CONF
CommunicationMethod "unix_socket"
SocketPath "$WORK/speechd.sock"
Timeout 0
LogDir "$WORK"
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule recorder
DefaultLanguage "en"
AudioOutputMethod "libao"
CONF
cat > "$WORK/speech/modules/recorder.conf" <<CONF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >> $WORK/spoken.txt"
GenericLanguage "en" "english" "utf-8"
AddVoice "en" "MALE1" "recorder"
CONF
speech-dispatcher -s -t 0 -c unix_socket -S "$WORK/speechd.sock" -C "$WORK/speech" -L "$WORK" -P "$WORK/speechd.pid" >"$WORK/speechd.err" 2>&1 &
SPEECHD_PID=$!
retry 15 test -S "$WORK/speechd.sock" || fail "speech-dispatcher did not start: $(cat "$WORK/speechd.err")"

start_x
install_story "$(printf '%s\r\n' '!Hello there.' '!What is your name?' '(name)' '!Hi, %name%.' '!Bye.')"
(cd "$WORK" && SPEECHD_ADDRESS="unix_socket:$WORK/speechd.sock" exec ./story --speak) >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no visible window captioned '$CAPTION' within 10 s:$(window_report)"
spoken_has() { [ -f "$WORK/spoken.txt" ] && [ "$(wc -l < "$WORK/spoken.txt")" -ge "$1" ]; }
# The question is spoken when its row ends, before the field opens behind the prompt.
retry 10 spoken_has 2 || fail "the first rows were not spoken: $(cat "$WORK/spoken.txt" 2>/dev/null)"
sleep 0.5
xdotool key --window "$id" Escape
xdotool type --window "$id" --delay 50 Taro
xdotool key --window "$id" Return
retry 10 spoken_has 5 || fail "the rows after the answer were not spoken: $(cat "$WORK/spoken.txt" 2>/dev/null)"
expected=$(printf '%s\n' 'Hello there.' 'What is your name?' '?Taro' 'Hi, Taro.' 'Bye.')
[ "$(cat "$WORK/spoken.txt")" = "$expected" ] || fail "spoken: $(cat "$WORK/spoken.txt")"
[ ! -s "$WORK/player.err" ] || fail "the player complained"
kill "$PLAYER_PID"; wait "$PLAYER_PID" 2>/dev/null || true; PLAYER_PID=
echo "spoken in order: ok"

# No speech service: said once, and the story plays on to its prompt.
(cd "$WORK" && SPEECHD_ADDRESS="unix_socket:$WORK/nobody.sock" exec ./story --speak) >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
id=$(find_window "$CAPTION")
[ -n "$id" ] || fail "no window without a speech service:$(window_report)"
prompt_shown() {
    shoot "$id" "$WORK/shot.png"
    [ "$(convert "$WORK/shot.png" -crop 10x20+0+40 +repage -format '%[fx:round(mean*w*h)]' info:)" -gt 0 ]
}
retry 10 prompt_shown || fail "the story did not play on without speech"
[ "$(wc -l < "$WORK/player.err")" = 1 ] && grep -q '^kirune: no speech: .*; playing without it$' "$WORK/player.err" ||
    fail "not said once: $(cat "$WORK/player.err")"
echo "without a speech service: ok"
