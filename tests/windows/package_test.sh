#!/usr/bin/env bash
# The Windows zip as a reader unpacks it: the programs, the readme for Windows (HTML), the license
# and notices as .txt, the scripting guide as HTML and the examples it works through; no document
# in a form Windows opens nowhere (.md, no extension); every relative link and image in the HTML
# documents leads to a file or folder in the zip, and every #fragment to an id in its page.
# Usage: package_test.sh ZIP
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
ZIP=$(realpath "$1")
fail() {
    echo "package_test.sh: FAIL: $*" >&2
    exit 1
}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirune-zip.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
(cd "$WORK" && unzip -q "$ZIP") || fail "the zip does not unpack"
root=$WORK/kirune-windows-x64
for file in kirune.exe kirune-run.exe demo.exe demo.txt "demo (resume).cmd" README.html LICENSE.txt NOTICES.txt docs/scripting.html examples/tea.txt; do
    [ -f "$root/$file" ] || fail "the zip lacks $file"
done
odd=$(cd "$root" && find . -type f ! -name '*.exe' ! -name '*.txt' ! -name '*.html' ! -name '*.cmd')
[ -z "$odd" ] || fail "files Windows opens nowhere on a double-click: $odd"
grep -q 'GNU GENERAL PUBLIC LICENSE' "$root/LICENSE.txt" && [ "$(head -c 2000 "$root/LICENSE.txt" | grep -c $'\r$')" -gt 0 ] ||
    fail "LICENSE.txt is not the license with Windows line ends"
# The guide's own examples are there: every examples/NAME it mentions.
for name in $(grep -o 'examples/[A-Za-z0-9_.-]*\.txt' "$root/docs/scripting.html" | sort -u); do
    [ -f "$root/$name" ] || fail "the guide mentions $name, which the zip lacks"
done
# The readme speaks of Windows, not of the Linux build.
for word in kirune-run.exe Ctrl+Plus F11 KIRUNE_SCALE Hankaku/Zenkaku; do
    grep -qF "$word" "$root/README.html" || fail "README.html never mentions $word"
done
! grep -qE 'apt-get|Xft\.dpi|\bman kirune' "$root/README.html" || fail "README.html speaks of the Linux build"

links=0
while IFS= read -r page; do
    dir=$(dirname "$page")
    for target in $(grep -oE '(href|src)="[^"]*"' "$page" | sed -E 's/^(href|src)="//; s/"$//'); do
        case $target in
        http:* | https:* | mailto:*) continue ;;
        esac
        path=${target%%#*}
        fragment=
        [ "$path" = "$target" ] || fragment=${target#*#}
        file=$page
        [ -z "$path" ] || file=$dir/$path
        [ -e "$file" ] || fail "${page#"$root"/} links to $target, which is not in the zip"
        if [ -n "$fragment" ]; then
            grep -q "id=\"$fragment\"" "$file" || fail "${page#"$root"/} links to $target, whose page has no id '$fragment'"
        fi
        links=$((links + 1))
    done
done < <(find "$root" -name '*.html')
[ "$links" -gt 10 ] || fail "only $links relative links found: the documents lack their links"
echo "ok: the zip holds the Windows readme, LICENSE.txt, NOTICES.txt, the guide and its examples; $links relative links lead where they say"
