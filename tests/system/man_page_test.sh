#!/usr/bin/env bash
# The manual page lists every option the program's --help lists, under OPTIONS, and groff reads
# it without a warning.
# Usage: man_page_test.sh PROGRAM PAGE
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
program=$1
page=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ -s "$page" ] || fail "no manual page at '$page'"
help=$("$program" --help) || fail "'$program --help' failed"

# The options: on each line that starts with two blanks and a dash, the words up to the first one
# that is neither an option nor a placeholder such as FILE.
options=$(printf '%s\n' "$help" | awk '/^  -/ {
    for (i = 1; i <= NF; i++) {
        word = $i
        sub(/,$/, "", word)
        if (word ~ /^-/) print word
        else if (word !~ /^[A-Z][A-Z0-9_]*$/) break
    }
}')
[ -n "$options" ] || fail "'$program --help' lists no options"

# The OPTIONS section of the page, with roff's escaped dashes and font changes undone.
section=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed 's/\\-/-/g; s/\\f[BIRP]//g')
missing=
for option in $options; do
    printf '%s\n' "$section" | grep -Eq -- "(^|[ ,])${option}([ ,.]|$)" || missing="$missing $option"
done
[ -z "$missing" ] || fail "options of '$program --help' missing from $page:$missing"

if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed on $page: $warnings"
    [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
fi
echo "$(printf '%s\n' "$options" | wc -l) options of $(basename "$program") are in $(basename "$page")"
