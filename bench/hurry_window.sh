#!/usr/bin/env bash
# Hurrying in a real window under Xvfb: Ctrl held through 10,000 bytes of prints. Prints how long
# the hurry took from the Enter that starts it to the last picture (at the prompt that ends it),
# how many presents the window made meanwhile, and the most presents in any 16.7 ms (one frame of
# a 60 Hz display).
# Usage: bench/hurry_window.sh [BUILD_DIR]   (default: build)
# The presents are counted by a small preloaded library (built here with cc) that notes the time
# of each SDL window update.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
build=${1:-build}
player=$(realpath "$build/kirune")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/count.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static FILE* out;
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec / 1e9; }
static void note(void) { if (!out) out = fopen(getenv("PRESENT_LOG"), "w"); if (out) { fprintf(out, "%.6f\n", now()); fflush(out); } }
int SDL_UpdateWindowSurface(void* w) { static int (*real)(void*); if (!real) real = dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"); note(); return real(w); }
int SDL_UpdateWindowSurfaceRects(void* w, const void* r, int n) { static int (*real)(void*, const void*, int); if (!real) real = dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"); note(); return real(w, r, n); }
C
cc -shared -fPIC -O2 -o "$work/count.so" "$work/count.c" -ldl

# A prompt to start from, 10,000 bytes of prints, and a title that says the prompt is reached.
python3 - "$work/story.txt" <<'PY'
import sys
lines = ['$GAMENAME "ready"', '(go)']
n = 0
while n < 10000:
    text = 'The reader hurries through line %d of the story, and on.' % len(lines)
    lines.append('!' + text)
    n += len(text)
lines += ['$GAMENAME "done"', '(end)']
open(sys.argv[1], 'wb').write(('\r\n'.join(lines) + '\r\n').encode('ascii'))
PY

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
cp "$player" "$work/story"
PRESENT_LOG=$work/presents LD_PRELOAD=$work/count.so "$work/story" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^ready$' | head -n 1)
sleep 1
# Ctrl held first, then Ctrl+Enter answers the prompt: everything after it is hurried.
xdotool keydown --window "$window" ctrl
sleep 0.5
start=$(python3 -c 'import time; print(time.monotonic())')
xdotool key --window "$window" Return
xdotool search --sync --name '^done$' >/dev/null
sleep 1
xdotool keyup --window "$window" ctrl
python3 - "$work/presents" "$start" <<'PY'
import sys
times = [float(l) for l in open(sys.argv[1])]
start = float(sys.argv[2])
# The hurry ends at the prompt, with the last picture: the last present before the wait.
during = [t for t in times if start <= t]
end = during[-1]
worst = 0
for i, t in enumerate(during):
    worst = max(worst, sum(1 for u in during[i:] if u - t < 1 / 60))
print("presents after the key press, in ms: " + " ".join("%.1f" % ((t - start) * 1000) for t in during))
print("hurry through 10,000 bytes: %.3f s, %d presents, at most %d in one 16.7 ms frame" % (end - start, len(during), worst))
PY
