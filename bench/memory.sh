#!/usr/bin/env bash
# Peak resident memory (VmHWM) of the real player in a window on a private Xvfb with openbox,
# playing the demo through to its banner as a user would (answers typed with xdotool: Taro, yes,
# then Enter on the empty field); then, for the glyph cells the program keeps, the peak of a
# headless kirune-run that prints every double-byte code of code page 932.
# Usage: bench/memory.sh [BUILD_DIR]   (default: build; needs BUILD/kirune and BUILD/tools/kirune-run)
# Takes about a minute: the player types at its own pace, 51 ms a byte.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
player=$build/kirune
runner=$build/tools/kirune-run
for tool in Xvfb openbox xdotool xwd convert compare; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$player" ] && [ -x "$runner" ] || { echo "build the project into $build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb= wm= pid=
cleanup() {
    for p in $pid $wm $xvfb; do kill "$p" 2>/dev/null || true; done
    for p in $pid $wm $xvfb; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER || true
openbox >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

cp "$player" "$work/story"
cp "$here/../examples/demo.txt" "$work/story.txt"
(cd "$work" && exec ./story) >"$work/player.out" 2>"$work/player.err" &
pid=$!
id=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) || true
[ -n "$id" ] || { echo "no window: $(cat "$work/player.err")" >&2; exit 1; }

# Each prompt comes after a few lines typed at 51 ms a byte; the waits leave a wide margin.
answer() {
    sleep "$1"
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    [ -n "$2" ] && xdotool type --delay 50 "$2"
    xdotool key Return
}
answer 12 Taro
answer 12 yes
answer 14 ''
sleep 12

[ -r "/proc/$pid/status" ] || { echo "the player has exited: $(cat "$work/player.err")" >&2; exit 1; }
hwm_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")

# Played through? The window must show what kirune-run shows after the same answers.
"$runner" --input Taro --input yes --input '' --png "$work/expected.png" "$work/story.txt" >/dev/null
xwd -id "$id" -silent | convert xwd:- -strip "$work/shot.png"
differing=$(compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>&1 || true)
[ "$differing" = 0 ] && played="played to its banner" || played="NOT played through ($differing pixels differ from the expected end)"

# Every lead byte with every trail byte, 64 codes a line: the most glyph cells a run can keep.
python3 - >"$work/all.txt" <<'EOF'
import sys
codes = [bytes([l, t]) for l in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
         for t in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))]
for i in range(0, len(codes), 32):
    sys.stdout.buffer.write(b"!" + b"".join(codes[i:i + 32]) + b"\r\n")
EOF
/usr/bin/time -f '%M' -o "$work/time" "$runner" --max-lines 0 "$work/all.txt" >/dev/null
all_kb=$(cat "$work/time")

echo "player in a window, demo $played: peak $((hwm_kb / 1024)) MB ($hwm_kb kB), resident at the end $((rss_kb / 1024)) MB"
echo "kirune-run headless printing all $(($(wc -l <"$work/all.txt") * 32)) double-byte codes: peak $((all_kb / 1024)) MB ($all_kb kB)"
