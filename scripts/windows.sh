#!/usr/bin/env bash
# The Windows build, cross-compiled with MinGW-w64 and tested under Wine.
#   scripts/windows.sh build     64-bit kirune.exe and kirune-run.exe into build-win/
#   scripts/windows.sh package   build-win/kirune-windows-x64.zip: both programs, the demo, the docs
#   scripts/windows.sh test      the portable unit tests, the runner's tests, real-window tests (at
#                                96 and 192 dpi), --text in a terminal, the resources, consoles and
#                                the package, all under Wine on a private Xvfb display
# A native build in build/ supplies what the cross build cannot make itself (the glyph table) and
# the runner's tests. Wine gets a private prefix and a private Japanese locale in build-win/wine/
# (scripts/wine_session.sh). Measurements under Wine: bench/windows.sh.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win
host=$root/build
command=${1:-}

. scripts/wine_session.sh
. scripts/build_dir.sh

# The native build: configured when missing; only what the cross build and the tests need.
host_build() {
    configure_build_once >/dev/null
    cmake --build "$host" --parallel 2 --target kirune_generated "$@"
}

cross_build() {
    # Optimized without debugging information: the programs ship stripped, and MinGW's debugging
    # information doubles the build's time.
    cmake -S . -B "$out" -G Ninja -DKIRUNE_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKIRUNE_GENERATED_DIR="$host/generated" >/dev/null
    cmake --build "$out" --parallel 2 "$@"
}

run_build() {
    ./scripts/setup.sh play windows >/dev/null
    host_build
    cross_build --target kirune kirune-run kirune_demo
    for exe in kirune kirune-run; do
        # Nothing but system DLLs may be imported.
        local dlls
        dlls=$(x86_64-w64-mingw32-objdump -p "$out/$exe.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
        case " $dlls" in *" libstdc++"* | *" libgcc"* | *" libwinpthread"*)
            echo "windows.sh: $exe.exe needs a MinGW runtime DLL: $dlls" >&2
            exit 1
            ;;
        esac
    done
    echo "windows.sh: built $out/kirune.exe ($(stat -c %s "$out/kirune.exe") bytes) and $out/kirune-run.exe ($(stat -c %s "$out/kirune-run.exe") bytes)"
}

# A Markdown file $1 as the HTML page $2 titled $3, relative links to .md files made links to
# the pages made from them ($4: sed expressions that rewrite links further).
markdown_page() {
    {
        printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n' "$3"
        printf '<style>body{max-width:50em;margin:2em auto;padding:0 1em;font-family:sans-serif;line-height:1.5}'
        printf 'pre,code{font-family:monospace}pre{background:#f4f4f4;padding:.5em;overflow:auto}'
        printf 'table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em}</style>\n</head>\n<body>\n'
        sed -e 's/](\([^):/]*\)\.md\([#)]\)/](\1.html\2/g' ${4:+-e "$4"} "$1" | cmark-gfm --unsafe -e table -e autolink
        printf '</body>\n</html>\n'
    } >"$2"
}

# Windows text: CR LF line ends.
crlf() {
    sed 's/\r\{0,1\}$/\r/' "$1" >"$2"
}

# The zip from the programs built: for Windows readers, every document opens on a double-click
# (HTML and .txt), and the examples the scripting guide works through are beside it.
pack_zip() {
    command -v cmark-gfm >/dev/null || { echo "windows.sh: cmark-gfm is missing (scripts/packages/windows.txt)" >&2; return 1; }
    local stage=$out/package/kirune-windows-x64
    rm -rf "$out/package" "$out/kirune-windows-x64.zip"
    mkdir -p "$stage/docs" "$stage/examples"
    for exe in kirune kirune-run demo; do
        x86_64-w64-mingw32-strip -o "$stage/$exe.exe" "$out/$exe.exe"
    done
    cp examples/demo.txt "$stage/demo.txt"
    # Double-clicked, it plays the demo resuming where the last playthrough of it stopped.
    printf '@echo off\r\nrem Plays the demo, picking up where the last playthrough stopped.\r\nstart "" "%%~dp0kirune.exe" --resume "%%~dp0demo.txt"\r\n' >"$stage/demo (resume).cmd"
    cp examples/demo.txt examples/tea.txt "$stage/examples/"
    markdown_page docs/windows/README.md "$stage/README.html" "Kirune for Windows"
    # The guide's pointer to typing Japanese goes to the Windows way of it.
    markdown_page docs/scripting.md "$stage/docs/scripting.html" "Writing Kirune scripts" 's|](japanese-input\.html)|](../README.html#japanese-input)|g'
    crlf LICENSE "$stage/LICENSE.txt"
    # The notices of the glyph data built into both programs.
    crlf resources/NOTICES "$stage/NOTICES.txt"
    markdown_page docs/accessibility.md "$stage/docs/accessibility.html" "Playing without the picture"
    (cd "$out/package" && zip -q -r -X "$out/kirune-windows-x64.zip" kirune-windows-x64)
}

run_package() {
    run_build
    pack_zip
    echo "windows.sh: packed $out/kirune-windows-x64.zip:"
    unzip -l "$out/kirune-windows-x64.zip" | sed '1,3d;$d' | sed '$d'
}

run_tests() {
    local start=$SECONDS
    ./scripts/setup.sh play test windows ime >/dev/null
    host_build kirune_run_tests
    cross_build --target kirune kirune-run kirune_demo kirune_tests kirune_lint_tests kirune_win32_tests kirune_field_face
    PLAYER=$out/kirune.exe
    # Room for a window at scale 2 (1280 x 960) with its frame.
    SCREEN=1400x1100 wine_session_start
    local built=$SECONDS

    # Each stage runs whatever the one before gave; the command fails if any did.
    local failed=()
    echo "windows.sh: unit tests under Wine"
    ctest --test-dir "$out" --output-on-failure || failed+=(unit)
    local unit=$SECONDS

    echo "windows.sh: runner tests against kirune-run.exe under Wine"
    local runner=$out/kirune-run-under-wine skipped
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$root/scripts/wine-run.sh" "$out/kirune-run.exe" >"$runner"
    chmod +x "$runner"
    skipped=$(sed 's/#.*//' tests/windows/runner_tests_skipped.txt | xargs | tr ' ' ':')
    KIRUNE_RUN_UNDER_TEST=$runner "$host/tests/runner/kirune_run_tests" --gtest_brief=1 ${skipped:+--gtest_filter=-$skipped} ||
        failed+=(runner)
    local runner_done=$SECONDS

    echo "windows.sh: the real window under Wine"
    bash tests/windows/window_test.sh "$out/kirune.exe" "$out/kirune-run.exe" || failed+=(window)
    echo "windows.sh: folders and files named in Japanese under Wine"
    bash tests/window/japanese_names_test.sh "$out/kirune.exe" "$out/kirune-run.exe" || failed+=(japanese_names)

    echo "windows.sh: kirune.exe --text in a terminal under Wine"
    local text_player=$out/kirune-under-wine
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$root/scripts/wine-run.sh" "$out/kirune.exe" >"$text_player"
    chmod +x "$text_player"
    bash tests/terminal/text_test.sh "$text_player" "$out/demo.txt" emulated-console || failed+=(text)
    bash tests/windows/dpi_test.sh "$out/kirune.exe" "$out/kirune-run.exe" || failed+=(dpi)
    bash tests/windows/field_font_test.sh "$out/tests/kirune_field_face.exe" || failed+=(field-font)
    echo "windows.sh: Japanese through a real input method (fcitx5 over XIM) under Wine"
    bash tests/windows/ime_test.sh "$out/kirune.exe" "$out/kirune-run.exe" || failed+=(ime)
    echo "windows.sh: the programs' resources, and their text in consoles"
    bash tests/windows/resources_test.sh "$out/kirune.exe" "$out/kirune-run.exe" "$host/icons" || failed+=(resources)
    bash tests/windows/console_test.sh "$out/kirune.exe" "$out/kirune-run.exe" || failed+=(console)
    echo "windows.sh: the zip"
    { pack_zip && bash tests/windows/package_test.sh "$out/kirune-windows-x64.zip"; } || failed+=(package)

    echo "windows.sh: build $((built - start)) s, unit tests $((unit - built)) s," \
        "runner tests $((runner_done - unit)) s, window tests $((SECONDS - runner_done)) s"
    if [ ${#failed[@]} -gt 0 ]; then
        echo "windows.sh: failed: ${failed[*]}" >&2
        exit 1
    fi
    echo "windows.sh: every Windows test passed"
}

case $command in
build) run_build ;;
package) run_package ;;
test) run_tests ;;
*)
    echo "usage: scripts/windows.sh build|package|test" >&2
    exit 2
    ;;
esac
