// What the program gets from the system it runs on besides files: its command line, and standard
// streams that pass bytes through unchanged. One implementation per system (posix/, win32/).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kirune {

// The program's arguments after its own name, in UTF-8. argc and argv are main's; a system
// whose main gets them in another encoding reads its own command line instead.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard input, output and error carry bytes as they are: no line-end translation.
void UseBinaryStandardStreams();

// True when standard input and output are terminals and the input's echo is on: each line typed
// shows where the output goes, so that a program need not show it again.
bool TerminalShowsTypedLines();

}  // namespace kirune
