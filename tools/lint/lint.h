// The script checker behind "kirune-run --lint": finds the lines that silently stop a run or do
// something other than what they look like, without running the script.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kirune {

struct LintFinding {
    std::string Path;
    std::size_t Line = 0;  // 1-based
    std::string Message;   // UTF-8
    std::string Check;     // the check's short name, such as "no-command"
};

// Checks one loaded script: bytes as read from the file, split into lines as the player splits
// them. Findings come sorted by line; findings on one line come in a fixed order of checks.
std::vector<LintFinding> LintScript(const std::string& path, std::string_view bytes);

// The whole command: reads each path as the player reads its script and prints
// "PATH:LINE: warning: MESSAGE [CHECK]" lines sorted by path, then line, to out; errors go to
// err as "kirune-run: PATH: REASON". Returns 0 when nothing was found, 1 when something was,
// 2 when no path was given or a file could not be read (the other files are still checked).
// The checks named in leftOut are not reported.
int RunLint(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err, const std::vector<std::string>& leftOut = {});

// True for the short name of a check, such as "no-command".
bool IsCheckName(std::string_view name);

}  // namespace kirune
