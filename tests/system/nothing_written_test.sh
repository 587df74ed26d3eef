#!/usr/bin/env bash
# The player writes nothing: run as `story` beside a story.txt that prints a little, asks nothing
# and ends, in its own Xvfb with openbox, under strace, then closed through the window manager
# (Alt+F4). Fails if the program or any process it starts opened a file for writing (O_WRONLY,
# O_RDWR, O_CREAT, O_TRUNC, creat) or created, renamed, linked or removed a file or folder,
# whether the call succeeded or not.
#
# Allowed, because they write no file:
#   - /dev/null opened read-write: the D-Bus library, when it tries to start a session bus, points
#     the standard streams of the helper it spawns there;
#   - the X connection: a socket (socket/connect, not file calls, so not in the trace at all), and
#     shared memory with the X server through SysV shm (not file calls either).
# Usage: nothing_written_test.sh PATH_TO_KIRUNE
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PLAYER=$1
. "$(dirname "$0")/../window/x_session.sh"
command -v strace >/dev/null || fail "strace is not installed (scripts/setup.sh installs it)"

start_x
# The last line names the window, so the caption tells when the script is done.
install_story "$(printf '!Hello\n!\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\n$GAMENAME "done"\n')"

# LeakSanitizer (in a sanitizer build) cannot stop the world under a tracer; it is not what is
# tested here.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
(cd "$WORK" && exec strace -f -qq -e trace=%file,%desc -o "$WORK/trace.log" ./story) >"$WORK/player.out" 2>"$WORK/player.err" &
PLAYER_PID=$!

id=$(find_window done 30)
[ -n "$id" ] || fail "the script did not reach its end in 30 s; stderr: $(cat "$WORK/player.err")"
xdotool windowactivate --sync "$id"
xdotool key --clearmodifiers alt+F4
wait_player_exit 10
# How the player exits is the window tests' matter; this one only needs the trace of a whole run.
# A crash still fails here. (SDL 2.26 now and then sends its wake-up event to the window it has
# just destroyed, and Xlib's default handler then ends the program with status 1 and a BadWindow
# error on X_SendEvent: that is let pass with a note, since the trace is complete all the same.)
if [ "$PLAYER_STATUS" != 0 ]; then
    if [ "$PLAYER_STATUS" = 1 ] && grep -q 'BadWindow' "$WORK/player.err" && grep -q 'X_SendEvent' "$WORK/player.err"; then
        echo "note: the player ended on SDL's BadWindow error after the close"
    else
        fail "the player exited with status $PLAYER_STATUS; stderr: $(cat "$WORK/player.err")"
    fi
fi

log=$WORK/trace.log
grep -q "open.*\"$WORK/story.txt\", O_RDONLY" "$log" || fail "the trace does not show the script being read: $(head -n 20 "$log")"

# "PID name(args" at the start of a line, unfinished calls included (their flags come first).
writes=$(grep -E '^[0-9]+ +(open|openat|openat2)\(' "$log" | grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC' |
    grep -vE '^[0-9]+ +openat\(AT_FDCWD, "/dev/null", O_RDWR(\|O_CLOEXEC)?(\)| <unfinished)' || true)
changes=$(grep -E '^[0-9]+ +(creat|mkdir|mkdirat|rename|renameat|renameat2|unlink|unlinkat|rmdir|link|linkat|symlink|symlinkat|mknod|mknodat|truncate)\(' "$log" || true)
[ -z "$writes" ] || fail "files opened for writing:
$writes"
[ -z "$changes" ] || fail "files or folders created, renamed or removed:
$changes"
echo "ok: $(wc -l <"$log") traced calls, none writes a file"
