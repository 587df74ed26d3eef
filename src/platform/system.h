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
// Text for the user from the windowed player (help, version, a usage error), in UTF-8: to
// standard output (or error) where that leads somewhere. A windowed program on Windows has no
// console of its own: there it goes to the console of the program that started it, and without
// one, into a message box. False when the text could not be written.
bool TellUser(const std::string& text, bool isError);

// While an object of this lives, a console that standard output, error or input is shows UTF-8
// (on Windows, whatever the console's code page was, which comes back at the end); bytes written
// elsewhere are untouched.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

    // What the destructor does, for a program about to end without unwinding (std::_Exit).
    static void Restore();
};

}  // namespace kirune
