#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; skips those already present.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  libsdl2-dev libfreetype-dev libpng-dev
  xfonts-shinonome fonts-unifont
  googletest libgtest-dev
  xvfb xdotool openbox imagemagick x11-utils x11-apps x11-xserver-utils xclip
  strace valgrind
  clang-14 libclang-rt-14-dev
  dpkg-dev file
)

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
