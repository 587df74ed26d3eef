#!/usr/bin/env bash
# The input field's font under Wine with the faces a Japanese Windows has and without them: the
# MS Gothic face is chosen by its Japanese name first, then by its English name; with neither, the
# choice falls back as on any other system (Unifont-JP, from Debian's fonts). The faces are given
# to Wine as font replacements (backed by Noto Sans Mono CJK JP) in its registry, and taken away
# at the end.
# Usage: field_font_test.sh FIELD_FACE.EXE
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
PROBE=$1
WINE_RUN=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run.sh
fail() {
    echo "field_font_test.sh: FAIL: $*" >&2
    exit 1
}
KEY='HKCU\Software\Wine\Fonts\Replacements'
GOTHIC_JA=$(printf '\357\274\255\357\274\263 \343\202\264\343\202\267\343\203\203\343\202\257')  # ＭＳ ゴシック
replace() { "$WINE_RUN" reg add "$KEY" /v "$1" /d 'Noto Sans Mono CJK JP' /f >/dev/null 2>&1 || fail "wine reg could not add $1"; }
unreplace() {
    "$WINE_RUN" reg delete "$KEY" /v "$GOTHIC_JA" /f >/dev/null 2>&1 || true
    "$WINE_RUN" reg delete "$KEY" /v 'MS Gothic' /f >/dev/null 2>&1 || true
}
trap unreplace EXIT
face() { "$WINE_RUN" "$PROBE" | tr -d '\r'; }

unreplace
[ "$(face)" = "Unifont-JP -> Unifont-JP" ] || fail "without Japanese Windows faces the field asks for and gets '$(face)'"
replace 'MS Gothic'
[ "$(face)" = "MS Gothic -> MS Gothic" ] || fail "with MS Gothic the field asks for and gets '$(face)'"
replace "$GOTHIC_JA"
[ "$(face)" = "$GOTHIC_JA -> $GOTHIC_JA" ] || fail "with $GOTHIC_JA and MS Gothic the field asks for and gets '$(face)'"
echo "ok: the field's font is $GOTHIC_JA, else MS Gothic, else Unifont-JP as on other systems"
