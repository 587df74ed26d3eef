#!/usr/bin/env bash
# Neovim, headless, drives the built kirune-lsp with its built-in client (neovim_test.lua).
# Usage: neovim_test.sh KIRUNE_LSP
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
lsp=${1:?usage: neovim_test.sh KIRUNE_LSP}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v nvim >/dev/null || fail "nvim is not installed (Debian package neovim)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
timeout 20 nvim --headless --clean +'qa!' </dev/null >"$work/start.log" 2>&1 || fail "nvim cannot start headless: $(cat "$work/start.log")"

# A scenario with a label, a jump that matches it only ignoring case, an undefined jump, a
# full-width command character and a variable, in Shift-JIS.
printf '%s\n' '#start' '!こんにちは' '/#END' '/#missing' '！oops' '(name)' '!%name% さん' '#end' '!name stays' |
    iconv -f UTF-8 -t CP932 >"$work/story.txt"

export KIRUNE_LSP=$lsp KIRUNE_SCRIPT=$work/story.txt KIRUNE_RESULT=$work/result.txt
timeout 60 nvim --headless --clean -c "luafile $here/neovim_test.lua" </dev/null >"$work/nvim.log" 2>&1 || {
    cat "$work/nvim.log" >&2
    [ -f "$work/result.txt" ] && cat "$work/result.txt" >&2
    fail "nvim did not finish the test"
}
cat "$work/result.txt"
grep -qx done "$work/result.txt" || fail "the test script did not finish: $(cat "$work/nvim.log")"
if grep -q '^FAIL' "$work/result.txt"; then fail "see above"; fi
echo "neovim drives kirune-lsp: all checks passed"
