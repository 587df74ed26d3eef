#!/usr/bin/env bash
# The resources built into both Windows programs, read back from the files: the icon at 16, 24,
# 32, 48, 64 and 256 pixels with the very pixels of the icon theme's PNGs (24: the 16-pixel one on
# a transparent margin), the version and the license, and the manifest's awareness of each
# monitor's dots per inch (what it does is seen by dpi_test.sh).
# Usage: resources_test.sh KIRUNE.EXE KIRUNE-RUN.EXE ICON_DIR (the native build's icons/)
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
ICONS=$3
fail() {
    echo "resources_test.sh: FAIL: $*" >&2
    exit 1
}
for tool in wrestool icotool convert compare; do
    command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup.sh installs it (scripts/packages/windows.txt)"
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirune-resources.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The PNG of the icon theme that a size of the Windows icon must equal.
convert "$ICONS/kirune-16.png" -background none -gravity center -extent 24x24 "$WORK/expected-24.png"
for size in 16 32 48 64 256; do cp "$ICONS/kirune-$size.png" "$WORK/expected-$size.png"; done

for exe in "$1" "$2"; do
    name=$(basename "$exe")
    dir=$WORK/$name
    mkdir -p "$dir"
    wrestool -x -t 14 --name=1 "$exe" >"$dir/icon.ico" 2>"$dir/wrestool.log" || fail "$name: no icon group 1: $(cat "$dir/wrestool.log")"
    sizes=$(icotool -l "$dir/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32.*/\1x\2/p' | xargs)
    [ "$sizes" = "16x16 24x24 32x32 48x48 64x64 256x256" ] || fail "$name: the icon's sizes at 32 bits are '$sizes'"
    icotool -x -o "$dir" "$dir/icon.ico"
    for size in 16 24 32 48 64 256; do
        png=$(ls "$dir"/icon_*_${size}x${size}x32.png)
        differing=$(compare -metric AE "$png" "$WORK/expected-$size.png" null: 2>&1) || true
        [ "$differing" = 0 ] || fail "$name: the $size-pixel icon differs from kirune-$size.png in $differing pixels"
    done

    # The version block's strings (UTF-16) one a line.
    wrestool -x --raw -t 16 --name=1 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' | grep -v '^.\{0,1\}$' >"$dir/version.txt" ||
        fail "$name: no version resource"
    value() { grep -A1 -x "$1" "$dir/version.txt" | sed -n 2p; }
    [ "$(value FileVersion)" = 0.01 ] && [ "$(value ProductVersion)" = 0.01 ] && [ "$(value ProductName)" = Kirune ] ||
        fail "$name: version strings: $(tr '\n' '|' <"$dir/version.txt")"
    [ "$(value OriginalFilename)" = "$name" ] || fail "$name: OriginalFilename is '$(value OriginalFilename)'"
    value LegalCopyright | grep -q 'GPL-3.0-or-later' || fail "$name: the license is not named: '$(value LegalCopyright)'"

    wrestool -x --raw -t 24 --name=1 "$exe" >"$dir/manifest.xml" || fail "$name: no manifest"
    grep -q '<dpiAwareness[^>]*>PerMonitorV2, PerMonitor</dpiAwareness>' "$dir/manifest.xml" &&
        grep -q '<dpiAware[^>]*>true/pm</dpiAware>' "$dir/manifest.xml" || fail "$name: the manifest declares no awareness of dots per inch"
    xmllint --noout "$dir/manifest.xml" 2>"$dir/xmllint.log" || fail "$name: the manifest is not well-formed XML: $(cat "$dir/xmllint.log")"
    echo "ok: $name carries the icon at six sizes, the version 0.01 with its license, and the manifest"
done
