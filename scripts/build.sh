#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (warnings are errors).
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DKIRUNE_WERROR=ON
cmake --build build
