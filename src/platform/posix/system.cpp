// The command line and standard streams on POSIX systems, where both are bytes already.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

#include <termios.h>
#include <unistd.h>
#include <cstdio>

namespace kirune {

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void UseBinaryStandardStreams() {}

bool TerminalShowsTypedLines()
{
    termios mode{};
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

bool TellUser(const std::string& text, bool isError)
{
    std::FILE* stream = isError ? stderr : stdout;
    std::fputs(text.c_str(), stream);
    return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

// Terminals here take the bytes as they are.
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;
void Utf8Console::Restore() {}

}  // namespace kirune
