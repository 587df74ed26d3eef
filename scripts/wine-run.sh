#!/usr/bin/env bash
# Runs a Windows program under the project's private Wine set-up (made by scripts/windows.sh):
# its own prefix and a Japanese locale, so that the ANSI code page is 932, without touching the
# system's or the user's. CTest uses it as the cross-compiling emulator.
# SPDX-License-Identifier: GPL-3.0-or-later
here=$(cd "$(dirname "$0")/.." && pwd)
wine_dir=${KIRUNE_WINE_DIR:-$here/build-win/wine}
export WINEPREFIX=${WINEPREFIX:-$wine_dir/prefix}
export LOCPATH=${LOCPATH:-$wine_dir/locale}
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries or file associations for the user's desktop.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
# The locale is set only for Wine: this shell cannot load it (it reads LOCPATH at its own start).
exec env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 /usr/lib/wine/wine64 "$@"
