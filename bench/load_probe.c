/* The yardstick for loading a script: map the file with every page brought in at once, then
   find every line break with memchr. Prints the number of lines.
   SPDX-License-Identifier: GPL-3.0-or-later */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    struct stat info;
    int fd = argc > 1 ? open(argv[1], O_RDONLY) : -1;
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0) return 1;
    const char* text = mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (text == MAP_FAILED) return 1;
    const char* end = text + info.st_size;
    size_t lines = 0;
    for (const char* at = text; (at = memchr(at, '\n', (size_t)(end - at))) != NULL; ++at) ++lines;
    printf("%zu\n", lines);
    return 0;
}
