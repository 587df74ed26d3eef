#!/usr/bin/env bash
# Builds the Debian package from an existing build directory and checks it: the desktop entry
# validates; the package installs with dpkg into a private root (no change to this system),
# holding both programs, the manual pages (which render without warnings), the icons at every
# size and the SVG, the desktop entry, the software centres' metainfo (which agrees with the
# entry and passes appstreamcli's pedantic checks) and the docs; it removes with dpkg leaving no
# file behind.
# lintian runs too where it is installed; what it reports is shown, not judged.
#   scripts/check_package.sh [BUILD_DIR]   (default: build)
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for tool in dpkg dpkg-deb desktop-file-validate appstreamcli man file; do
    command -v "$tool" >/dev/null || { echo "check_package: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 2; }
done
fail() {
    echo "check_package: FAIL: $*" >&2
    exit 1
}

cmake --build "$build" --target package >/dev/null
deb=$(ls "$build"/kirune_*.deb)
root=$(mktemp -d "${TMPDIR:-/tmp}/kirune-package.XXXXXX")
trap 'rm -rf "$root"' EXIT

# A private dpkg database: its status lists none of the libraries the package depends on.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
pkg() {
    dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless "$@" >"$root/dpkg.log" 2>&1 ||
        { cat "$root/dpkg.log" >&2; fail "dpkg $*"; }
}
pkg -i "$deb"

app_id=org.example.kirune
desktop=usr/share/applications/$app_id.desktop
metainfo=usr/share/metainfo/$app_id.metainfo.xml
for file in usr/games/kirune usr/bin/kirune-run "$desktop" "$metainfo" \
    usr/share/man/man6/kirune.6.gz usr/share/man/man1/kirune-run.1.gz \
    usr/share/icons/hicolor/scalable/apps/kirune.svg usr/share/doc/kirune/changelog.gz usr/share/doc/kirune/copyright; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
for size in 16 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/kirune.png
    file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "/${icon#"$root"/}: $(file -b "$icon")"
done
grep -qx 'Exec=kirune %f' "$root/$desktop" || fail "the desktop entry does not open files"
desktop-file-validate "$root/$desktop" || fail "desktop-file-validate"
# The metainfo names the entry it launches by its id, and the text files the entry opens.
grep -qx "  <id>$app_id</id>" "$root/$metainfo" || fail "the metainfo's id is not $app_id"
grep -qx "  <launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$root/$metainfo" || fail "the metainfo launches another entry"
grep -qx 'MimeType=text/plain;' "$root/$desktop" && grep -qx '    <mediatype>text/plain</mediatype>' "$root/$metainfo" ||
    fail "the entry and the metainfo disagree on text/plain"
# Without the network: the screenshots' addresses are not fetched.
LC_ALL=C.UTF-8 appstreamcli validate --pedantic --no-net "$root/$metainfo" >"$root/appstream.log" 2>&1 ||
    { cat "$root/appstream.log" >&2; fail "appstreamcli validate --pedantic"; }
LC_ALL=C.UTF-8 appstreamcli validate-tree --pedantic --no-net "$root" >"$root/appstream.log" 2>&1 ||
    { cat "$root/appstream.log" >&2; fail "appstreamcli validate-tree --pedantic"; }
for page in man6/kirune.6.gz man1/kirune-run.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
"$root/usr/games/kirune" --version | grep -qx 'License: GPL-3.0-or-later' || fail "the installed player's --version"

pkg -r kirune
left=$(find "$root/usr" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "dpkg -r left files behind: $left"

if command -v lintian >/dev/null; then
    echo "lintian $(basename "$deb"):"
    lintian --allow-root "$deb" 2>&1 | sed 's/^/  /' || true
fi
echo "check_package: $(basename "$deb") installs and removes cleanly"
