// Watches a run of the player from the front end: counts the lines its ticks run, per line as
// well, stops it before a line limit is passed, and tells where and why it came to a stop.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/form1.h"

namespace kirune::run {

// Why a run stopped, as an author would look for it.
enum class StopKind : std::uint8_t {
    NoCommand,       // a line that is no command lets the run rest for good
    Banner,          // "$COPYRIGHT" printed the banner and ended the run
    PastEnd,         // the run went past the last line
    WaitsForInput,   // the input field is open and no input is left
    LineLimit,       // stopped before the line that would pass the limit
    WindowClosed,    // the window was closed
    ReaderView,      // the reader's backlog or help was left open, with nothing more to come
    EndlessLoop,     // the run came back to a state it had been in, with no input between
};

struct Stop {
    StopKind Kind = StopKind::PastEnd;
    std::size_t Line = 0;  // 0-based: the line where the run rests, or the line it stopped before
};

class RunWatch {
public:
    // Takes over the form's step timer handler, which it calls for every tick it lets through.
    // maxLines 0 means no limit; onLimit is called once when the limit stops a run, after the
    // tick that would have run the next line was withheld.
    RunWatch(TForm1& form, std::uint64_t maxLines, std::function<void()> onLimit);

    // Counts how often each line runs, over every run watched from now on.
    void CountLines() { counts_.assign(LineCount(), 0); }
    const std::vector<std::uint64_t>& LineCounts() const { return counts_; }

    // Forgets the run watched so far (not the line counts), for the next run of a restarted form.
    void NewRun();

    // Stops a run that comes back to a state it has been in: the line, every variable and the
    // screen's rest (cursor, field, title) all as before. Such a run would go round for good,
    // unless an input came between, so ForgetStates must be called whenever one is given.
    void DetectLoops() { detectLoops_ = true; }
    void ForgetStates();

    std::uint64_t LinesRun() const { return linesRun_; }
    bool Stopped() const { return stopped_; }
    // The line the latest tick ran, or was about to run.
    std::size_t LastLine() const { return lastLine_; }

    // Where and why the run watched has stopped; call it once the run is over.
    Stop Where() const;

    // The script as the form holds it: the number of lines, and a line's text (empty once the
    // window has closed and released it).
    std::size_t LineCount() const;
    std::string_view LineText(std::size_t index) const;

private:
    // What decides how a run goes on from the start of a tick.
    struct RunState {
        std::int32_t Line = 0;
        std::int32_t CursorCol = 0;
        std::int32_t CursorRow = 0;
        bool TrailPending = false;
        bool PrintIdle = true;
        bool FieldOpen = false;
        std::string InputVarName;
        std::string Caption;
        TStringList Names;
        TStringList Values;
    };
    bool SameState(const RunState& state) const;
    void TakeState(RunState& state) const;
    // Brent's cycle finding over the states at the ticks that go back: true once a state comes
    // round again.
    bool CameBack();

    TForm1& form_;
    std::uint64_t maxLines_;
    std::function<void()> onLimit_;
    std::function<void(TObject*)> tick_;
    std::vector<std::uint64_t> counts_;
    std::uint64_t linesRun_ = 0;
    bool stopped_ = false;
    bool foundEnd_ = false;        // the latest tick found the script finished
    std::size_t lastLine_ = 0;     // the line the latest tick ran, or was about to run
    bool detectLoops_ = false;
    bool looped_ = false;
    std::size_t loopLine_ = 0;     // the line that went back into the loop
    bool haveSaved_ = false;
    RunState saved_;
    std::uint64_t power_ = 1;      // states compared with the saved one before it moves on
    std::uint64_t sinceSaved_ = 0;
};

// One line for an author: where the run stopped and why, without the program's name. lineText is
// the text of the line the stop names, when known.
std::string DescribeStop(const Stop& stop, std::string_view lineText, std::uint64_t linesRun, std::uint64_t maxLines);

// Views of a list of lines, whichever way the list keeps them; valid while the list lives.
template <class Lines>
std::vector<std::string_view> LineViews(const Lines& lines)
{
    return std::vector<std::string_view>(lines.begin(), lines.end());
}

// A script line's start for a message: trimmed, in double quotes, UTF-8, cut after about 40 bytes.
std::string QuoteLine(std::string_view line);

}  // namespace kirune::run
