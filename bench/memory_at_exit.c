/* Preloaded into a program by the load benchmark: when the program exits (returning from main,
   exit, or _exit, which kirune-run uses to leave freeing to the system), appends its memory
   as the system counts it (/proc/self/smaps_rollup and the peak from /proc/self/status) to the
   file named by KIRUNE_MEMORY_REPORT.
   SPDX-License-Identifier: GPL-3.0-or-later */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void copy_lines(const char* from, FILE* to, const char* const* wanted)
{
    char line[256];
    FILE* in = fopen(from, "r");
    if (in == NULL) return;
    while (fgets(line, sizeof line, in) != NULL) {
        for (const char* const* w = wanted; *w != NULL; ++w) {
            if (strncmp(line, *w, strlen(*w)) == 0) fputs(line, to);
        }
    }
    fclose(in);
}

static int reported;

__attribute__((destructor)) static void report(void)
{
    if (reported++) return;
    const char* path = getenv("KIRUNE_MEMORY_REPORT");
    if (path == NULL) return;
    FILE* out = fopen(path, "a");
    if (out == NULL) return;
    static const char* const rollup[] = {"Rss:", "Pss:", "Shared_Clean:", "Shared_Dirty:", "Private_Clean:", "Private_Dirty:", "Anonymous:", "AnonHugePages:", NULL};
    static const char* const status[] = {"VmHWM:", NULL};
    copy_lines("/proc/self/smaps_rollup", out, rollup);
    copy_lines("/proc/self/status", out, status);
    fclose(out);
}

__attribute__((noreturn)) void _exit(int status)
{
    report();
    void (*real)(int) = (void (*)(int))dlsym(RTLD_NEXT, "_exit");
    real(status);
    __builtin_unreachable();
}

__attribute__((noreturn)) void _Exit(int status)
{
    report();
    void (*real)(int) = (void (*)(int))dlsym(RTLD_NEXT, "_Exit");
    real(status);
    __builtin_unreachable();
}
