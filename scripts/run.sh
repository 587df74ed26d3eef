#!/usr/bin/env bash
# Installs what is missing, builds, and plays the demo scenario in the player's window.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./build/demo
