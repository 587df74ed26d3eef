#!/usr/bin/env bash
# The installed program carries its notices: "cmake --install" puts resources/NOTICES in place as
# share/doc/kirune/copyright, which parses in Debian's copyright format and names every glyph
# font; and lintian finds nothing to say about the copyright file of the Debian package.
# Usage: package_notices_test.sh BUILD_DIR SOURCE_DIR FONT...
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/kirune-notices.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Debian's python3, which has the copyright parser (python3-debian); another python3 may come first in PATH.
check="/usr/bin/python3 $source/tests/system/check_notices.py"
$check "$source/resources/NOTICES" --fonts "$@"

cmake --install "$build" --prefix "$work/usr" >/dev/null
installed=$work/usr/share/doc/kirune/copyright
[ -f "$installed" ] || { echo "no copyright file installed at share/doc/kirune/copyright" >&2; exit 1; }
$check "$installed" --same-as "$source/resources/NOTICES" --fonts "$@"

command -v lintian >/dev/null || { echo "lintian is not installed: the package check is the project's own only"; exit 0; }
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || { echo "cpack made no package" >&2; exit 1; }
# Only the copyright tags are this check's business; the package's other findings are noted elsewhere.
tags=$(lintian --no-cfg "$deb" 2>&1 || true)
if grep -i copyright <<<"$tags"; then
    echo "lintian reports the copyright file of $(basename "$deb")" >&2
    exit 1
fi
echo "notices installed and checked; lintian says nothing about the copyright file"
