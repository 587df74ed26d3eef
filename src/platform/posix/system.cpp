// The command line and standard streams on POSIX systems, where both are bytes already.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

namespace kirune {

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void UseBinaryStandardStreams() {}

}  // namespace kirune
