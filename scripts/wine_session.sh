# The Windows build's Wine set-up, shared by scripts/windows.sh and bench/windows.sh (sourced, not
# run): the private prefix and Japanese locale in build-win/wine/, made once, and one session for
# a whole command: the shared X display of the window tests (tests/window/x_session.sh) with one
# Wine server kept running, since each start of Wine's services would otherwise cost seconds.
# The caller has `set -eu`, is in the repository's root and sets `out` to the cross build folder.
# SPDX-License-Identifier: GPL-3.0-or-later

wine_dir=${KIRUNE_WINE_DIR:-$out/wine}
export WINEPREFIX=$wine_dir/prefix LOCPATH=$wine_dir/locale WINEDEBUG=-all
export KIRUNE_WINE_DIR=$wine_dir

# The private prefix and locale, made once.
wine_setup() {
    if [ ! -f "$LOCPATH/ja_JP.UTF-8/LC_CTYPE" ]; then
        mkdir -p "$LOCPATH"
        localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" 2>/dev/null || [ -f "$LOCPATH/ja_JP.UTF-8/LC_CTYPE" ]
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "making the Wine prefix (once, about 15 s)"
        mkdir -p "$WINEPREFIX"
        ./scripts/wine-run.sh wineboot --init >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver64 -w
    fi
}

# Starts the display and the Wine session; both end when the caller exits. PLAYER names the
# player the session is for (x_session.sh checks that it exists).
wine_session_start() {
    wine_setup
    . tests/window/x_session.sh
    # The Wine session first, while its display still exists.
    trap '/usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; cleanup' EXIT
    start_x
    # A session left by an earlier run would still talk to that run's display.
    /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    # Started with its output away from any test's pipes, and kept until the end.
    /usr/lib/wine/wineserver64 -p >/dev/null 2>&1 </dev/null
    ./scripts/wine-run.sh wineboot >/dev/null 2>&1 </dev/null || true
}
