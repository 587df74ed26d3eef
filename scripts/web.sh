#!/usr/bin/env bash
# The player in the browser.
#   web.sh build           the static site in build-web/site/ (the native build in build/ supplies
#                          the tables generated at build time, and the runner the tests compare with)
#   web.sh serve [PORT]    serves that site on 127.0.0.1 (port 8000 by default)
#   web.sh pack SCRIPT DIR a folder that plays SCRIPT and nothing else, for any static web host
#   web.sh test            builds the site and drives it in headless Chromium (tests/web/)
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-web
site=$out/site
host=$root/build
# Debian's Emscripten finds its JavaScript modules (acorn) here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

build() {
  # The native build: the generated tables, and the headless runner the tests compare with.
  (cd "$root" && . scripts/build_dir.sh && configure_build_once -DKIRUNE_TESTS=OFF >/dev/null)
  cmake --build "$host" --parallel 2 --target kirune_generated kirune-run
  emcmake cmake -S "$root" -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIRUNE_TESTS=OFF \
      -DKIRUNE_GENERATED_DIR="$host/generated" -DKIRUNE_SITE_DIR="$site" >/dev/null
  cmake --build "$out/wasm" --parallel 2
  echo "web.sh: the site is in $site"
}

serve() {
  local port=${1:-8000}
  [ -f "$site/index.html" ] || { echo "web.sh: no site yet; run: $0 build" >&2; exit 1; }
  echo "web.sh: http://127.0.0.1:$port/"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
}

pack() {
  [ $# -eq 2 ] || { echo "usage: $0 pack SCRIPT DIR" >&2; exit 2; }
  local script=$1 dir=$2
  [ -f "$script" ] || { echo "web.sh: no script $script" >&2; exit 1; }
  [ -f "$site/kirune.wasm" ] || build
  local name
  name=$(basename "$script")
  case $name in
    *[\"\&\<\>]*) echo "web.sh: the script's name may not hold \" & < >" >&2; exit 1 ;;
  esac
  mkdir -p "$dir"
  cp "$site/kirune.js" "$site/kirune.wasm" "$site/player.js" "$site/player.css" "$site/LICENSE" "$site/NOTICES" "$dir/"
  cp "$script" "$dir/$name"
  # The page plays only its own script: no ?script=, no file picker, no dropping.
  sed -e "s|data-script=\"demo.txt\" data-fixed=\"no\"|data-script=\"$(printf '%s' "$name" | sed 's/[|&\\]/\\&/g')\" data-fixed=\"yes\"|" \
      "$site/index.html" > "$dir/index.html"
  echo "web.sh: $dir plays $name; upload the folder as it is"
}

run_tests() {
  build
  if ! command -v npm >/dev/null; then
    # Some Node builds bring npm along, and Debian's npm conflicts with those: so it is not listed
    # in scripts/packages/web.txt but installed here when missing.
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends npm
  fi
  # The test driver's packages, exactly as locked; it drives Debian's chromium, never a browser of its own.
  (cd "$root/tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  KIRUNE_SITE=$site KIRUNE_RUN=$host/tools/kirune-run node "$root/tests/web/web_test.js"
}

case ${1:-} in
  build) build ;;
  serve) shift; serve "$@" ;;
  pack) shift; pack "$@" ;;
  test) run_tests ;;
  *) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
