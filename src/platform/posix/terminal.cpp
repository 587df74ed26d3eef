// The terminal on POSIX systems: UTF-8 as the locale of any current system has it, lines read in
// the terminal's canonical mode, which is left as the user set it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace kirune {

namespace {

volatile std::sig_atomic_t endLineOnInterrupt = 0;

void Interrupted(int signal)
{
    // The shell's prompt starts on a line of its own; then the program ends as interrupted.
    if (endLineOnInterrupt != 0) {
        const ssize_t written = write(STDOUT_FILENO, "\n", 1);
        (void)written;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

TerminalSession::TerminalSession()
{
    interactive_ = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    endLineOnInterrupt = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
    std::signal(SIGINT, Interrupted);
}

TerminalSession::~TerminalSession()
{
    std::signal(SIGINT, SIG_DFL);
}

void TerminalSession::Write(std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

std::optional<std::string> TerminalSession::ReadLine()
{
    std::string line;
    while (true) {
        const int c = std::getc(stdin);
        if (c == EOF) {
            if (std::ferror(stdin) && errno == EINTR) {
                std::clearerr(stdin);
                continue;
            }
            // A last line without its line end still counts.
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace kirune
