#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; skips those already present.
# The packages come in groups, one list a group in scripts/packages/GROUP.txt:
#   scripts/setup.sh            every group (what the whole test command needs)
#   scripts/setup.sh play       only what building and playing need
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
lists=$(cd "$(dirname "$0")/packages" && pwd)

groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then
  for list in "$lists"/*.txt; do groups+=("$(basename "$list" .txt)"); done
fi

packages=()
for group in "${groups[@]}"; do
  [ -f "$lists/$group.txt" ] || { echo "setup.sh: no package group '$group' in $lists" >&2; exit 2; }
  # One or more names a line; '#' starts a comment.
  while read -r -a names; do packages+=("${names[@]}"); done < <(sed 's/#.*//' "$lists/$group.txt")
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
  else
    sudo=
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
