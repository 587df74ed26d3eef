#!/usr/bin/env bash
# Installs what is missing (every package group), then configures and builds into build/ with the
# tests, warnings as errors.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
. scripts/build_dir.sh
configure_build
cmake --build build
