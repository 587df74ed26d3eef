#!/usr/bin/env bash
# Installs only what building and playing need (the "play" package group), builds into build/
# without the tests and without treating warnings as errors (a newer compiler may warn where this
# one does not), and plays the demo scenario in the player's window.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh play
cmake -S . -B build -G Ninja -DKIRUNE_WERROR=OFF -DKIRUNE_TESTS=OFF
cmake --build build
exec ./build/demo
