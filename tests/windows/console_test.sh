#!/usr/bin/env bash
# The Windows programs' text where a Windows user sees it, under Wine on the display of
# scripts/windows.sh test. kirune.exe, a windowed program: --version into a pipe as bytes; into
# the console it was started from (by start /wait, which hands it no handles, so that it attaches
# to its parent's console); a usage error there too, with status 2; from no console at all, a
# message box. kirune-run.exe: Japanese right in a console whose code page is 932, which is the
# code page again after the run; into a pipe, UTF-8 bytes.
# A console here is Wine's, shown on a pseudo-terminal by script(1).
# Usage: console_test.sh KIRUNE.EXE KIRUNE-RUN.EXE
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
RUNNER=$2
WINE_RUN=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run.sh
export LC_ALL=C.UTF-8
[ -n "${DISPLAY:-}" ] || { echo "console_test.sh: needs the display of scripts/windows.sh test" >&2; exit 1; }
. "$(dirname "$0")/../window/x_session.sh"
command -v script >/dev/null || fail "script (util-linux) is missing"
cp "$PLAYER" "$WORK/kirune.exe"
cp "$RUNNER" "$WORK/kirune-run.exe"

# What a console shows for the command line $1 run in the work folder, its control sequences and
# carriage returns left out.
in_console() {
    (cd "$WORK" && timeout 30 script -qec "$WINE_RUN $1" /dev/null) </dev/null |
        sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r'
}

version=$(cd "$WORK" && "$WINE_RUN" ./kirune.exe --version | od -An -c | tr -s " \n" "  " | sed "s/^ //; s/ $//")
[ "$version" = "k i r u n e 0 . 0 1 \r \n L i c e n s e : G P L - 3 . 0 - o r - l a t e r \r \n" ] ||
    fail "kirune.exe --version into a pipe wrote: $version"
echo "ok: kirune.exe --version into a pipe"

shown=$(in_console "start /wait kirune.exe --version")
printf '%s\n' "$shown" | grep -qx 'kirune 0.01' && printf '%s\n' "$shown" | grep -qx 'License: GPL-3.0-or-later' ||
    fail "the console shows for kirune.exe --version: '$shown'"
shown=$(in_console "cmd /c 'start /wait kirune.exe --bogus & echo status %errorlevel%'")
printf '%s\n' "$shown" | grep -q "^kirune: .*--bogus" && printf '%s\n' "$shown" | grep -qx "Try 'kirune --help' for more information." &&
    printf '%s\n' "$shown" | grep -qx 'status 2' || fail "the console shows for kirune.exe --bogus: '$shown'"
echo "ok: kirune.exe --version and a usage error (status 2) show in the console it was started from"

# Without a console: start hands no handles to a windowed program.
(cd "$WORK" && exec "$WINE_RUN" start /wait kirune.exe --help) </dev/null >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!
box=$(find_window Kirune 20)
[ -n "$box" ] || fail "no message box captioned 'Kirune' for kirune.exe --help without a console"
[ ! -s "$WORK/player.out" ] || fail "kirune.exe --help without a console wrote: $(cat "$WORK/player.out")"
sleep 0.5
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
wait_player_exit 10
echo "ok: kirune.exe --help without a console shows a message box"

# 日本語 in code page 932, and what the console's code page is after the run.
printf '!\223\372\226\173\214\352\r\n' >"$WORK/japanese.txt"
shown=$(in_console "cmd /c 'kirune-run.exe --quiet japanese.txt & chcp'")
printf '%s\n' "$shown" | grep -qx '日本語' || fail "the console shows for kirune-run.exe: '$shown'"
printf '%s\n' "$shown" | grep -q ': 932$' || fail "the console's code page after kirune-run.exe is not 932 again: '$shown'"
bytes=$(cd "$WORK" && "$WINE_RUN" ./kirune-run.exe --quiet japanese.txt | od -An -tx1 | xargs)
[ "$bytes" = "e6 97 a5 e6 9c ac e8 aa 9e 0a" ] || fail "kirune-run.exe into a pipe wrote: $bytes"
echo "ok: kirune-run.exe shows Japanese in a code page 932 console and restores it; a pipe gets UTF-8"
