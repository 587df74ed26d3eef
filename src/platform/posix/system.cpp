// The command line and standard streams on POSIX systems, where both are bytes already.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

#include <termios.h>
#include <unistd.h>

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

}  // namespace kirune
