#!/usr/bin/env bash
# The demo played headless through kirune-run (answers Taro, yes, then Enter on the empty field,
# which plays it to the banner) under valgrind's memcheck: no invalid access, no use of
# uninitialised memory, and no leak, definite or indirect.
# Usage: memcheck_test.sh PATH_TO_KIRUNE_RUN PATH_TO_DEMO_TXT
# SPDX-License-Identifier: GPL-3.0-or-later
set -eu
RUNNER=$1
DEMO=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kirune-memcheck.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v valgrind >/dev/null || fail "valgrind is not installed (scripts/setup.sh installs it)"

status=0
valgrind --tool=memcheck --leak-check=full --error-exitcode=1 --errors-for-leak-kinds=definite,indirect \
    --log-file="$WORK/valgrind.log" \
    "$RUNNER" --input Taro --input yes --input "" "$DEMO" >"$WORK/out" 2>"$WORK/err" || status=$?
[ "$status" = 0 ] || fail "exit status $status; stderr: $(cat "$WORK/err")
$(cat "$WORK/valgrind.log")"
grep -q 'ERROR SUMMARY: 0 errors' "$WORK/valgrind.log" || fail "memcheck reports errors: $(cat "$WORK/valgrind.log")"
grep -q 'Thank you for playing, Taro.' "$WORK/out" || fail "the demo did not play to its end: $(cat "$WORK/out")"
echo "ok: $(grep -E 'in use at exit|ERROR SUMMARY' "$WORK/valgrind.log" | sed 's/^==[0-9]*== //' | tr '\n' ' ')"
