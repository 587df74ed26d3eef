// Watches a run of the player from the front end: lines run, the line limit, where it stopped.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_watch.h"

#include "engine/line_grammar.h"
#include "platform/encoding.h"
#include "text/text.h"

namespace kirune::run {

// tick_ takes the form's current handler in the initialiser list, before the body replaces it, so
// the original step runs inside the new one. If no handler was set, the ticks let through do
// nothing more.
RunWatch::RunWatch(TForm1& form, std::uint64_t maxLines, std::function<void()> onLimit)
    : form_(form), maxLines_(maxLines), onLimit_(std::move(onLimit)), tick_(form.Timer1.OnTimer)
{
    // The tick that would run line N + 1 is withheld; a tick that carries out a close or finds
    // the script finished runs no line and is always let through.
    form_.Timer1.OnTimer = [this](TObject* sender) {
        // A tick that carries out a pending close is set apart first, so it never counts as a line
        // or as the script's end.
        const bool closes = form_.CloseRequested && form_.PrintIdle;
        const bool hasLines = !closes && !form_.Closed() && form_.ScriptLines;
        // With a script present, a LineIndex that is negative or past the last line means the
        // script is finished, which is recorded as foundEnd_.
        const bool runsLine = hasLines && form_.LineIndex >= 0 && static_cast<std::size_t>(form_.LineIndex) < LineCount();
        if (runsLine) {
            const auto line = static_cast<std::size_t>(form_.LineIndex);
            // A run that never rests goes back at some tick, again and again; its states there
            // are enough to find it going round.
            if (detectLoops_ && linesRun_ > 0 && line <= lastLine_ && CameBack()) {
                looped_ = stopped_ = true;
                loopLine_ = lastLine_;
                lastLine_ = line;
                if (onLimit_) onLimit_();
                return;
            }
            lastLine_ = line;
            foundEnd_ = false;
            // The limit is checked after lastLine_ is set, so Where names the withheld line. With
            // maxLines 3, the fourth line's tick sees linesRun_ at 3 and is withheld; onLimit_
            // runs once, and later ticks are withheld silently.
            if (maxLines_ != 0 && linesRun_ >= maxLines_) {
                if (!stopped_) {
                    stopped_ = true;
                    if (onLimit_) onLimit_();
                }
                return;
            }
            ++linesRun_;
            // counts_ stays empty until CountLines is called, so nothing is counted before then.
            if (line < counts_.size()) ++counts_[line];
        } else if (hasLines) {
            foundEnd_ = true;
        }
        // Only ticks that reach this point run the form's own step; withheld ticks return before
        // it.
        if (tick_) tick_(sender);
    };
}

void RunWatch::ForgetStates()
{
    haveSaved_ = false;
    power_ = 1;
    sinceSaved_ = 0;
}

void RunWatch::TakeState(RunState& state) const
{
    state.Line = form_.LineIndex;
    state.CursorCol = form_.CursorCol;
    state.CursorRow = form_.CursorRow;
    state.TrailPending = form_.TrailPending;
    state.PrintIdle = form_.PrintIdle;
    state.FieldOpen = form_.Edit1.Visible();
    state.InputVarName = form_.InputVarName;
    state.Caption = form_.Caption();
    state.Names = *form_.VarNames;
    state.Values = *form_.VarValues;
}

bool RunWatch::SameState(const RunState& state) const
{
    // The cheap parts first: most states differ in the line or a counter.
    return state.Line == form_.LineIndex && state.CursorCol == form_.CursorCol && state.CursorRow == form_.CursorRow && state.TrailPending == form_.TrailPending &&
           state.PrintIdle == form_.PrintIdle && state.FieldOpen == form_.Edit1.Visible() && state.Values.size() == form_.VarValues->size() &&
           state.Values == *form_.VarValues && state.Names == *form_.VarNames && state.InputVarName == form_.InputVarName && state.Caption == form_.Caption();
}

bool RunWatch::CameBack()
{
    // Without the variable lists there is no state to compare, so no loop is ever reported.
    if (!form_.VarNames || !form_.VarValues) return false;
    if (haveSaved_ && SameState(saved_)) return true;
    // The saved state moves on after twice as many steps each time, so that a loop of any
    // length, entered after any lead-in, is met within a few rounds of it.
    if (!haveSaved_ || ++sinceSaved_ == power_) {
        TakeState(saved_);
        haveSaved_ = true;
        power_ *= 2;
        sinceSaved_ = 0;
    }
    return false;
}

void RunWatch::NewRun()
{
    // Everything about the run is reset except the per-line counts.
    ForgetStates();
    looped_ = false;
    linesRun_ = 0;
    stopped_ = false;
    foundEnd_ = false;
    lastLine_ = 0;
}

Stop RunWatch::Where() const
{
    // The loop and the limit are checked before anything the form shows, because both cut short a
    // run that could have gone on.
    if (looped_) return {StopKind::EndlessLoop, loopLine_};
    if (stopped_) return {StopKind::LineLimit, lastLine_};
    if (form_.Closed()) return {StopKind::WindowClosed, lastLine_};
    if (form_.Application.ClockHeld()) return {StopKind::ReaderView, lastLine_};
    if (form_.Edit1.Visible()) return {StopKind::WaitsForInput, lastLine_};
    const std::size_t size = LineCount();
    // PastEnd carries the line count, which DescribeStop prints as the number of the last line. A
    // run that ran no line is also PastEnd, and with an empty script its Line is 0.
    if (foundEnd_ || linesRun_ == 0 || lastLine_ >= size) return {StopKind::PastEnd, size};
    // A line that was reached but did not run is told apart by how it parses: a banner ends the
    // run properly, and anything else is no command.
    if (ParseLine(LineText(lastLine_), form_.TextCodePage()).Kind == LineKind::Banner) return {StopKind::Banner, lastLine_};
    return {StopKind::NoCommand, lastLine_};
}

std::size_t RunWatch::LineCount() const
{
    // ScriptLines may be null, for example once the window has closed, and then the script counts
    // as having no lines.
    return form_.ScriptLines ? form_.ScriptLines->size() : 0;
}

std::string_view RunWatch::LineText(std::size_t index) const
{
    // An index out of range, such as PastEnd's line count, gives an empty view and so no quoted
    // text.
    if (index >= LineCount()) return {};
    const std::string_view line = (*form_.ScriptLines)[index];
    return line;
}

std::string QuoteLine(std::string_view line)
{
    constexpr std::size_t kLimit = 40;
    const std::string L = TrimBlanks(line);
    std::size_t end = 0;
    while (end < L.size() && end < kLimit) end += IsLeadByte(static_cast<unsigned char>(L[end]), CodePage::Japanese932) && end + 1 < L.size() ? 2 : 1;
    std::string shown;
    for (const char c : L.substr(0, end)) {
        const auto b = static_cast<unsigned char>(c);
        // A quote or backslash gets a backslash before it, and control bytes are shown as spaces,
        // so the message stays on one line.
        if (b == '"' || b == '\\') shown += '\\';
        if (b < 0x20 || b == 0x7F) shown += ' ';
        else shown += c;
    }
    // The "..." inside the closing quote is added only when the line was cut short.
    return "\"" + Cp932ToUtf8(shown) + (end < L.size() ? "...\"" : "\"");
}

std::string DescribeStop(const Stop& stop, std::string_view lineText, std::uint64_t linesRun, std::uint64_t maxLines)
{
    // Stop lines are 0-based, while messages count lines from 1.
    const std::string at = "line " + std::to_string(stop.Line + 1);
    const std::string quoted = lineText.empty() ? std::string() : " (" + QuoteLine(lineText) + ")";
    switch (stop.Kind) {
    case StopKind::NoCommand:
        return "the run stopped for good at " + at + quoted + ": the line is no command; start it with \"!\" to print it, or with \"#\" to make it a comment";
    case StopKind::Banner:
        return "the run ended at " + at + " with the banner ($COPYRIGHT)";
    case StopKind::PastEnd:
        // A Line of 0 here comes only from a script with no lines, since PastEnd otherwise carries
        // the line count.
        if (stop.Line == 0) return "the run ended at once: the script has no lines";
        return "the run ended after the last line, line " + std::to_string(stop.Line);
    case StopKind::WaitsForInput:
        return "the run waits for input at " + at + quoted + " and no input is left";
    case StopKind::LineLimit:
        return "stopped after " + std::to_string(linesRun) + " lines (--max-lines " + std::to_string(maxLines) + "), before " + at + quoted;
    case StopKind::WindowClosed:
        return "the run ended: the window was closed";
    case StopKind::ReaderView:
        return "the run waits at " + at + quoted + " with the reader's backlog or help shown, and no key is left to close it";
    case StopKind::EndlessLoop:
        return "the run went round an endless loop: " + at + quoted + " goes back to where the run has been, with every variable and the screen as before";
    }
    return {};
}

}  // namespace kirune::run
