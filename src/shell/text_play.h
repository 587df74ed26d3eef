// Plays a script in the terminal: the same engine at its own pace, the grid's text written as
// it prints, answers read as lines.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kirune {

// scriptPath empty: the script named after the program, as in the window. Returns the exit
// status: 0 when the run ended or the input did, 1 when the script could not be read.
int PlayInTerminal(const std::string& scriptPath);

}  // namespace kirune
