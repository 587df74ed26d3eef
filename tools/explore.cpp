// Exploration: many playthroughs of one loaded script, and the report of what they missed.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "explore.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "answers.h"
#include "output_files.h"
#include "platform/encoding.h"
#include "platform/headless/headless_backend.h"
#include "run_watch.h"
#include "shell/form1.h"
#include "text/utf8_check.h"

namespace kirune::run {

namespace {

// A place where playthroughs came to a stop, the shortest answers that led there, and the
// variables as that playthrough left them.
struct Place {
    std::uint64_t Count = 0;
    std::vector<std::string> Answers;  // code page 932
    std::vector<std::pair<std::string, std::string>> Variables;  // code page 932
};

std::string ShowAnswers(const std::vector<std::string>& answers)
{
    if (answers.empty()) return "no answer";
    std::string shown = answers.size() == 1 ? "the answer " : "the answers ";
    for (std::size_t k = 0; k < answers.size(); ++k) {
        if (k > 0) shown += ", ";
        shown += QuoteLine(answers[k].empty() ? std::string_view() : answers[k]);
    }
    return shown;
}

// The command that plays the example again, answers and all.
std::string ReplayCommand(const std::string& path, std::uint64_t maxLines, const std::vector<std::string>& answers)
{
    std::string command = "kirune-run";
    for (const std::string& answer : answers) command += " --input " + ShellWord(Cp932ToUtf8(answer));
    if (maxLines != Options{}.MaxLines) command += " --max-lines " + std::to_string(maxLines);
    return command + " " + ShellWord(path);
}

std::string ShowVariables(const std::vector<std::pair<std::string, std::string>>& variables)
{
    if (variables.empty()) return "no variable is set";
    std::string shown = "variables ";
    for (std::size_t k = 0; k < variables.size(); ++k) {
        if (k > 0) shown += ", ";
        shown += Cp932ToUtf8(variables[k].first) + "=" + QuoteLine(variables[k].second.empty() ? std::string_view() : variables[k].second);
    }
    return shown;
}

std::string Why(StopKind kind, std::uint64_t maxLines)
{
    switch (kind) {
    case StopKind::NoCommand: return "stopped for good here, at a line that is no command";
    case StopKind::Banner: return "ended here with the banner ($COPYRIGHT)";
    case StopKind::PastEnd: return "ended after the last line";
    case StopKind::WaitsForInput: return "were left waiting for input here";
    case StopKind::LineLimit: return "were stopped here by the line limit (--max-lines " + std::to_string(maxLines) + "): an endless loop?";
    case StopKind::WindowClosed: return "ended with the window closed";
    case StopKind::ReaderView: return "were left with the reader's backlog or help shown";
    case StopKind::EndlessLoop:
        return "went round an endless loop from here: this line goes back to where the run had been, with every variable and the screen as before, so nothing can lead out";
    }
    return {};
}

bool IsProperEnd(StopKind kind)
{
    return kind == StopKind::PastEnd || kind == StopKind::Banner;
}

void Complain(const std::string& message)
{
    std::fprintf(stderr, "kirune-run: %s\n", message.c_str());
}

}  // namespace

Exploration ExploreScript(const std::string& path, std::uint64_t playthroughs, std::uint64_t seed, std::uint64_t maxLines, const std::function<bool()>& goOn, bool quiet)
{
    Exploration result;
    HeadlessBackend backend(0, HeadlessBackend::Clock::Virtual);
    backend.EchoErrors = false;
    backend.KeepPicture = false;
    bool startingUp = true;

    TApplication Application(backend);
    Application.Initialize();
    Application.Title = kTitle;
    Application.OnErrorBox = [&result, &startingUp, quiet](const std::string&, const std::string& message) {
        // A script that opens but cannot be read has the message of every unreadable script.
        if (!quiet && !startingUp) Complain("error: " + Cp932ToUtf8(message));
        result.Failed = true;
    };
    TForm1* Form1 = nullptr;
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = path; });
    startingUp = false;
    if (result.Failed || !Form1->ScriptLines) {
        if (!quiet) Complain("cannot read '" + path + "': it opens, but reading it failed");
        result.Failed = true;
        return result;
    }
    if (!quiet && LinesLookLikeUtf8(*Form1->ScriptLines)) Complain(Utf8ScriptNote(path));
    const std::vector<std::string_view> lines = LineViews(*Form1->ScriptLines);
    // Playthroughs are told apart by the lines they run, never by their pictures, so the
    // surfaces shrink to nothing and every drawing on them clips away: the run itself (cursor,
    // field, pacing) goes on exactly as before, at a fraction of the cost.
    for (TBitmap* surface : {Form1->ScreenBitmap.get(), Form1->GlyphBitmap.get()}) {
        surface->SetWidth(0);
        surface->SetHeight(0);
    }

    RunWatch watch(*Form1, maxLines, [&] { Form1->Timer1.SetInterval(0); });
    watch.CountLines();
    watch.DetectLoops();
    AnswerDrawer drawer(lines, Form1->TextCodePage(), seed);
    std::vector<std::string> answers;
    // At rest with the field open, the next answer is typed at once.
    backend.OnRest = [&] {
        if (watch.Stopped() || !Form1->Edit1.Visible()) return false;
        answers.push_back(drawer.Draw(watch.LastLine(), Form1->InputVarName, *Form1));
        // What follows depends on the answer: the states before it say nothing of a loop.
        watch.ForgetStates();
        backend.TypeLineAt(backend.Elapsed(), answers.back());
        return true;
    };

    std::map<std::pair<std::size_t, StopKind>, Place> places;
    for (std::uint64_t playthrough = 0; playthrough < playthroughs; ++playthrough) {
        if (playthrough > 0) {
            if (goOn && !goOn()) break;
            Form1->Restart();
        }
        watch.NewRun();
        answers.clear();
        Application.Run();
        const Stop stop = watch.Where();
        Place& place = places[{stop.Line, stop.Kind}];
        if (place.Count++ == 0 || answers.size() < place.Answers.size()) {
            place.Answers = answers;
            place.Variables.clear();
            for (std::size_t k = 0; k < Form1->VarNames->size() && k < Form1->VarValues->size(); ++k) place.Variables.emplace_back((*Form1->VarNames)[k], (*Form1->VarValues)[k]);
        }
        result.BadStop = result.BadStop || !IsProperEnd(stop.Kind);
        ++result.Playthroughs;
    }

    // Lines never run, then the places where playthroughs stopped, in line order.
    result.Counts = watch.LineCounts();
    result.Runnable = RunnableLines(lines, Form1->TextCodePage());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!result.Runnable[i]) continue;
        ++result.CommandLines;
        if (result.Counts[i] > 0) ++result.LinesRun;
        else result.Notes.push_back({i, true, false, false, "no playthrough ran this line"});
    }
    for (const auto& [key, place] : places) {
        const auto& [line, kind] = key;
        // A run past the end is shown at the last line.
        const std::size_t shownAt = kind == StopKind::PastEnd ? (line == 0 ? 0 : line - 1) : line;
        const bool proper = IsProperEnd(kind);
        result.Notes.push_back({shownAt, false, proper, false, std::to_string(place.Count) + " of " + std::to_string(result.Playthroughs) + " playthroughs " + Why(kind, maxLines) + "; for example after " + ShowAnswers(place.Answers)});
        result.Notes.push_back({shownAt, false, proper, true, "replay: " + ReplayCommand(path, maxLines, place.Answers) + "; " + ShowVariables(place.Variables) + " there"});
    }
    result.Endings = places.size();
    std::stable_sort(result.Notes.begin(), result.Notes.end(), [](const auto& a, const auto& b) { return a.Line < b.Line; });
    return result;
}

int Explore(const Options& options, std::FILE* out)
{
    const Exploration result = ExploreScript(options.Script, *options.Explore, options.Seed, options.MaxLines);
    if (result.Failed) return 2;
    std::string report;
    for (const ExplorationNote& note : result.Notes) report += options.Script + ":" + std::to_string(note.Line + 1) + ": note: " + note.Text + "\n";
    const std::uint64_t permille = result.CommandLines == 0 ? 1000 : result.LinesRun * 1000 / result.CommandLines;
    report += options.Script + ": note: " + std::to_string(*options.Explore) + " playthroughs; " + std::to_string(result.LinesRun) + " of " + std::to_string(result.CommandLines) +
              " command lines run (" + std::to_string(permille / 10) + "." + std::to_string(permille % 10) + " %); " + std::to_string(result.Endings) +
              (result.Endings == 1 ? " distinct ending\n" : " distinct endings\n");
    std::fputs(report.c_str(), out);

    if (options.CoverageFile) {
        try {
            WriteCoverage(*options.CoverageFile, options.Script, result.Runnable, result.Counts);
        } catch (const std::exception& error) {
            Complain("cannot write '" + *options.CoverageFile + "': " + error.what());
            return 2;
        }
    }
    return result.BadStop ? 1 : 0;
}

}  // namespace kirune::run
