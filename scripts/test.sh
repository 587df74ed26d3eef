#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors), and runs the whole test suite,
# real-window, browser and Windows tests included, and checks the Debian package (scripts/check_package.sh);
# then runs the suite again in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), and each fuzz target for 30 s (scripts/fuzz.sh, build-fuzz/).
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

./scripts/build.sh
ctest --test-dir build --output-on-failure -j2
./scripts/check_package.sh build
# The browser build, driven in headless chromium; it takes the generated tables from build/.
./scripts/web.sh test
# The Windows build, cross-compiled, its tests under Wine; it takes the generated tables from build/.
./scripts/windows.sh test
plain=$SECONDS

# The sanitizer build: assertions on (Debug), at -O1 so that the suite stays quick, with line
# tables only (enough for symbolized reports) so that it builds quicker. Any report of either
# sanitizer ends the program under test, so it fails its test.
cmake -S . -B build-asan -G Ninja -DKIRUNE_SANITIZE=ON -DKIRUNE_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" >/dev/null
cmake --build build-asan --parallel 2
# The sanitizers' run-time settings (scripts/sanitizers.sh).
. scripts/sanitizers.sh
# Left out here: the one test that measures the processor time of a whole kirune-run process
# against a bound of a tenth of its run (sleeping, not polling); a sanitized process spends about
# that much on its own start-up, which says nothing about polling. It runs in the plain build.
ctest --test-dir build-asan --output-on-failure -j2 \
    -E '^runner\.KiruneRunTest\.RealtimeWritesEachCharacterAsItIsTypedWithoutSpinning$'
sanitized=$SECONDS

./scripts/fuzz.sh 30

echo "scripts/test.sh: everything passed in $((SECONDS - start)) s (plain build and suite $((plain - start)) s," \
    "sanitizer build and suite $((sanitized - plain)) s, fuzzing $((SECONDS - sanitized)) s)"
