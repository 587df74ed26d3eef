// The command line of kirune-run.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kirune::run {

// Something the user does at a moment of virtual time: type a line (then Enter), close, press
// or release a key (Key: a KeyCode; Shift: modifiers named with it, as in ctrl+v), or turn the
// wheel (notches, negative up).
struct TimedAction {
    enum class Kind { Type, Close, Press, Release, Key, Wheel };
    std::uint32_t Time = 0;  // milliseconds after the message loop starts
    Kind What = Kind::Type;
    bool Close = false;
    std::string Text;        // UTF-8, for a typed line
    std::uint16_t Key = 0;
    unsigned Shift = 0;
    int Notches = 0;
};

struct Options {
    std::string Script;
    std::vector<std::string> Inputs;  // UTF-8, in order
    bool Realtime = false;
    bool Window = false;
    std::optional<int> Scale;  // the window's starting scale, or the recording's
    std::optional<std::string> PngFile;
    std::optional<std::string> RecordFile;  // an animated GIF of the run
    bool State = false;
    std::uint64_t MaxLines = 1000000;  // 0: no limit
    std::vector<TimedAction> Actions;  // in the order given
    bool Quiet = false;                       // no line on why the run stopped
    std::optional<std::string> CoverageFile;  // lcov tracefile of the lines run
    std::optional<std::string> SaveFile;      // the playthrough saved at each prompt and on close
    std::optional<std::string> ResumeFile;    // a saved playthrough to pick up
    std::optional<std::uint64_t> Explore;     // number of playthroughs
    std::uint64_t Seed = 1;
    bool Help = false;
    bool Version = false;
};

// The command line does not make sense; the message says why, in one line.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Options and the script may come in any order;
// "--" ends the options. --help and --version win over everything after them.
Options ParseOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string UsageText();

}  // namespace kirune::run
