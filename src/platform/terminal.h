// The terminal a text-mode run plays in: UTF-8 text out, whole lines in through the terminal's
// own line editing and input method. One implementation per system (posix/, win32/).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kirune {

// For the length of a run: on Windows the console's code pages are UTF-8 (its own console when
// the program was started without one), and are put back afterwards. Ctrl+C ends the run
// cleanly: the line is ended, the console restored, and the program ends as interrupted.
class TerminalSession {
public:
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // True when input and output are both a terminal: the terminal itself shows what is typed.
    bool Interactive() const { return interactive_; }
    // Written at once, unbuffered.
    void Write(std::string_view utf8);
    // A line without its line end, in UTF-8; nullopt at the end of input.
    std::optional<std::string> ReadLine();

private:
    bool interactive_ = false;
};

}  // namespace kirune
