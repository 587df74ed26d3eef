#!/usr/bin/env bash
# The delay from a row's line break to speech-dispatcher having the row, on a private
# speech-dispatcher whose output module only writes the text to a file (so no sound device and no
# synthesizer is needed, and the figure is the player's and the service's alone).
# Usage: bench/speech_delay.sh [BUILD_DIR]   (default: build)
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
cleanup() {
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/conf/modules"
cat > "$work/conf/speechd.conf" <<CONF
CommunicationMethod "unix_socket"
SocketPath "$work/speechd.sock"
Timeout 0
LogDir "$work"
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule recorder
DefaultLanguage "en"
AudioOutputMethod "libao"
CONF
cat > "$work/conf/modules/recorder.conf" <<CONF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >> $work/spoken.txt"
GenericLanguage "en" "english" "utf-8"
AddVoice "en" "MALE1" "recorder"
CONF
speech-dispatcher -s -t 0 -c unix_socket -S "$work/speechd.sock" -C "$work/conf" -L "$work" -P "$work/pid" &
server=$!
for _ in $(seq 100); do [ -S "$work/speechd.sock" ] && break; sleep 0.1; done
[ -S "$work/speechd.sock" ] || { echo "speech_delay.sh: speech-dispatcher did not start" >&2; exit 1; }
# Twenty rows of 20 bytes: about a second apart at the real pace.
for i in $(seq 20); do printf '!Row %02d of the story....\r\n' "$i"; done > "$work/story.txt"
SPEECHD_ADDRESS=unix_socket:$work/speechd.sock "$build/bench/speech_delay" "$work/story.txt"
echo "spoken: $(wc -l < "$work/spoken.txt") rows"
