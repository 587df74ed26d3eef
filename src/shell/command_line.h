// The player's command line: an optional script path, --resume, --text, --speak, --watch,
// --help and --version.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kirune {

struct PlayerCommand {
    bool Help = false;
    bool Version = false;
    bool Resume = false;  // save at prompts and on close, and pick up the last save at start
    bool Text = false;   // plays in the terminal instead of a window
    bool Speak = false;  // the window's rows are spoken as well
    bool Watch = false;  // play the script again whenever its file changes
    std::optional<std::string> Script;  // played instead of the script named after the program
    std::string Error;                  // non-empty: the arguments make no sense (one line)
};

// Reads the arguments after the program name: at most one script path; "--" ends the options,
// so that a path may begin with '-'. --help and --version win over what follows them.
PlayerCommand ParsePlayerCommand(const std::vector<std::string>& arguments);

// What --help and --version print.
std::string PlayerUsage();
std::string PlayerVersion();

}  // namespace kirune
