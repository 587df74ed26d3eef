#!/usr/bin/env bash
# Installs only what building and playing need (the "play" package group), builds into build/ and
# plays the demo scenario in the player's window. A build/ already configured (by the test command,
# say) is built as it is configured; a new one is configured without the tests, whose packages
# play does not install, and without treating warnings as errors (a newer compiler may warn where
# this one does not).
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh play
. scripts/build_dir.sh
configure_build_once -DKIRUNE_WERROR=OFF -DKIRUNE_TESTS=OFF
cmake --build build
exec ./build/demo
