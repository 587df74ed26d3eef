# Shared by the real-window tests (sourced, not run): a private Xvfb display with openbox as the
# window manager, the player copied into a temporary folder, screenshots, and clean-up on exit.
# The caller has `set -eu` and sets PLAYER to the built player before sourcing.
# SPDX-License-Identifier: GPL-3.0-or-later

CAPTION='Kirune Version 0.01'
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirune-window.XXXXXX")
XVFB_PID=
WM_PID=
PLAYER_PID=

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$WORK/player.err" ]; then
        echo "the player's stderr:" >&2
        cat "$WORK/player.err" >&2
    fi
    exit 1
}

cleanup() {
    # All are signalled before any is waited for: a player that ignores the signal still ends
    # when its display goes.
    for pid in $PLAYER_PID $WM_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $PLAYER_PID $WM_PID $XVFB_PID; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

for tool in Xvfb openbox xdotool xwininfo xprop xwd convert compare; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
[ -x "$PLAYER" ] || fail "no player at '$PLAYER'"

# Runs a command until it succeeds, every 0.1 s, for at most $1 seconds.
retry() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while ! "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# Starts Xvfb on a display number it picks itself (so parallel tests never collide), then openbox.
# The screen is 1024 x 768 unless SCREEN says otherwise (WIDTHxHEIGHT).
start_x() {
    Xvfb -displayfd 3 -screen 0 "${SCREEN:-1024x768}x24" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    retry 10 test -s "$WORK/display" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    DISPLAY=:$(head -n 1 "$WORK/display")
    export DISPLAY
    # The picture's scale comes from the test alone.
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER KIRUNE_SCALE || true
    # The server must answer before the window manager can start.
    retry 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
    # openbox runs its start-up command once it manages windows; a window mapped before then may
    # never be shown (openbox claims the root window earlier than it handles map requests).
    openbox --startup "touch $WORK/openbox.ready" >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    retry 10 test -e "$WORK/openbox.ready" || fail "openbox did not start: $(cat "$WORK/openbox.log")"
}

# Copies the player into the work folder as `story` beside the script given as bytes in $1.
install_story() {
    cp "$PLAYER" "$WORK/story"
    printf '%s' "$1" >"$WORK/story.txt"
}

# Starts the player; stdout and stderr go to files in the work folder.
start_player() {
    (cd "$WORK" && exec ./story) >"$WORK/player.out" 2>"$WORK/player.err" &
    PLAYER_PID=$!
}

# The visible window whose name is exactly $1, printed; false when there is none. The name is the
# one xdotool reads (_NET_WM_NAME, in UTF-8, where a window sets it).
window_named() {
    local id
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id" && return 0
    done
    return 1
}

# The id of the visible window whose caption is exactly $1 (waits up to $2 seconds, 10 if not
# given); empty when there is none. xdotool matches without regard to case, so the caption is
# compared exactly afterwards. xdotool's search matches the old WM_NAME property, which SDL fills
# with a caption beyond ASCII byte for byte as if it were Latin-1; such a caption is looked for
# among the names of all visible windows instead.
find_window() {
    local pattern id
    if printf '%s' "$1" | LC_ALL=C grep -q '[^ -~]'; then
        retry "${2:-10}" window_named "$1" || true
        return 0
    fi
    pattern="^$(printf '%s' "$1" | sed 's/[].[^$*+?(){}|\\]/\\&/g')\$"
    id=$(timeout "${2:-10}" xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && [ "$(xdotool getwindowname "$id")" = "$1" ] && echo "$id"
    return 0
}

# The player's window (or its absence) for a failure message: each window with the caption, its
# map state, and whether the player and the window manager still run.
window_report() {
    local id report=
    for id in $(xdotool search --name "$CAPTION" 2>/dev/null); do
        report="$report window $id: $(xwininfo -id "$id" 2>/dev/null | sed -n 's/^ *Map State: *//p');"
    done
    [ -n "$report" ] || report=" no window with the caption;"
    player_gone && report="$report the player has exited;" || report="$report the player runs;"
    kill -0 "$WM_PID" 2>/dev/null && report="$report openbox runs" || report="$report openbox has exited"
    echo "$report"
}

# Writes the window's client area to the PNG $2.
shoot() {
    xwd -id "$1" -silent | convert xwd:- -strip "$2"
}

# Number of pixels in which the PNGs $1 and $2 differ.
pixels_differing() {
    compare -metric AE "$1" "$2" null: 2>&1 || true
}

# Shoots window $1 into $2 until it equals the PNG $3 (up to $4 seconds); false if it never does.
shoot_until_equal() {
    local deadline=$(($4 * 10))
    while :; do
        shoot "$1" "$2"
        [ "$(pixels_differing "$2" "$3")" = 0 ] && return 0
        deadline=$((deadline - 1))
        [ "$deadline" -gt 0 ] || return 1
        sleep 0.1
    done
}

# True once the player has exited (an exited child stays as a zombie until it is waited for).
player_gone() {
    local state
    state=$(ps -o stat= -p "$PLAYER_PID" 2>/dev/null) || return 0
    case $state in Z*) return 0 ;; esac
    return 1
}

# Waits up to $1 seconds for the player to exit; sets PLAYER_STATUS, fails when it does not exit.
wait_player_exit() {
    retry "$1" player_gone || fail "the player did not exit within $1 s"
    PLAYER_STATUS=0
    wait "$PLAYER_PID" || PLAYER_STATUS=$?
    PLAYER_PID=
}
