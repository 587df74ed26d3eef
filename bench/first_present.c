/* Preloaded into the player by the first-picture benchmark: the first time the player hands a
   picture to its window (SDL_UpdateWindowSurface or SDL_UpdateWindowSurfaceRects), writes the
   monotonic clock in nanoseconds to the file named by KIRUNE_FIRST_PRESENT.
   SPDX-License-Identifier: GPL-3.0-or-later */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void note_first(void)
{
    static int noted;
    if (noted++) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = getenv("KIRUNE_FIRST_PRESENT");
    FILE* out = path != NULL ? fopen(path, "w") : NULL;
    if (out == NULL) return;
    fprintf(out, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fclose(out);
}

int SDL_UpdateWindowSurface(void* window)
{
    note_first();
    int (*real)(void*) = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    return real(window);
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count)
{
    note_first();
    int (*real)(void*, const void*, int) = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    return real(window, rects, count);
}
