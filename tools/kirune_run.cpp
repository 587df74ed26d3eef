// kirune-run: runs any script as the player would, headless on a virtual clock, in real time or
// in a real window; feeds it input, writes a transcript, saves the picture, reports the state.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "explore.h"
#if KIRUNE_HAVE_GIF
#include "gif_recording.h"
#endif
#include "lint/lint.h"
#include "output_files.h"
#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/picture_scale.h"
#include "platform/system.h"
#include "platform/window_backend.h"
#include "png_writer.h"
#include "reader/reader_layer.h"
#include "reader/resume.h"
#include "run_options.h"
#include "run_watch.h"
#include "shell/form1.h"
#include "text/utf8_check.h"
#include "transcript.h"

namespace kirune::run {

namespace {

enum ExitStatus : int {
    kEnded = 0,
    kFailed = 1,  // a file could not be written
    kUsage = 2,   // the command line makes no sense, or the script cannot be read
    kWaitsForInput = 3,
    kStopped = 4,
};

void Complain(const std::string& message)
{
    std::fprintf(stderr, "kirune-run: %s\n", message.c_str());
}

// Lines of input: the --input texts in order, then lines of standard input, read only when
// needed. All UTF-8.
class InputFeed {
public:
    explicit InputFeed(std::vector<std::string> given) : given_(std::move(given)) {}

    // True when the latest line came from a terminal that showed it as it was typed.
    bool ShownByTerminal() const { return shownByTerminal_; }

    std::optional<std::string> Next()
    {
        shownByTerminal_ = false;
        if (next_ < given_.size()) return given_[next_++];
        if (stdinDone_) return std::nullopt;
        std::string line;
        if (!std::getline(std::cin, line)) {
            stdinDone_ = true;
            return std::nullopt;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        shownByTerminal_ = TerminalShowsTypedLines();
        return line;
    }

private:
    bool shownByTerminal_ = false;
    std::vector<std::string> given_;
    std::size_t next_ = 0;
    bool stdinDone_ = false;
};

// What --state reports.
struct StateSnapshot {
    bool Taken = false;
    std::string Caption;
    std::string Title;
    std::int32_t Line = 0;
    std::vector<std::pair<std::string, std::string>> Variables;

    void Take(const TForm1& form)
    {
        Taken = true;
        Caption = form.Caption();
        Title = form.Application.Title;
        Line = form.LineIndex;
        Variables.clear();
        if (form.VarNames && form.VarValues) {
            for (std::size_t i = 0; i < form.VarNames->size() && i < form.VarValues->size(); ++i) Variables.emplace_back((*form.VarNames)[i], (*form.VarValues)[i]);
        }
    }

    void Write(std::FILE* out) const
    {
        std::string text = "caption: " + Cp932ToUtf8(Caption) + "\ntitle: " + Cp932ToUtf8(Title) + "\nline: " + std::to_string(Line) + "\n";
        for (const auto& [name, value] : Variables) text += "var " + Cp932ToUtf8(name) + "=" + Cp932ToUtf8(value) + "\n";
        std::fputs(text.c_str(), out);
    }
};

// The one message for a script that cannot be read, in every mode.
std::string Unreadable(const std::string& path, const std::string& reason)
{
    return "cannot read '" + path + "': " + reason;
}

std::string UnreadableAfterOpening(const std::string& path)
{
    return Unreadable(path, "it opens, but reading it failed");
}

void ReportError(const std::string& cp932Message)
{
    Complain("error: " + Cp932ToUtf8(cp932Message));
}

// The modifier a key is, for the keys held with it.
TShiftState ModifierOf(std::uint16_t key)
{
    if (key == kKeyCtrl) return ssCtrl;
    if (key == kKeyShift) return ssShift;
    return key == kKeyAlt ? TShiftState{ssAlt} : TShiftState{0};
}

// Timed actions as a user's: a modifier pressed goes with every key until it is released.
void ScheduleActions(HeadlessBackend& headless, std::vector<TimedAction> actions)
{
    std::stable_sort(actions.begin(), actions.end(), [](const TimedAction& a, const TimedAction& b) { return a.Time < b.Time; });
    TShiftState held = 0;
    for (const TimedAction& action : actions) {
        Event event;
        event.Key = action.Key;
        switch (action.What) {
        case TimedAction::Kind::Close: headless.CloseAt(action.Time); break;
        case TimedAction::Kind::Type: headless.TypeLineAt(action.Time, Utf8ToCp932(action.Text)); break;
        case TimedAction::Kind::Press:
        case TimedAction::Kind::Key:
            event.Kind = EventKind::KeyDown;
            event.Shift = held | action.Shift;
            headless.At(action.Time, event);
            if (action.What == TimedAction::Kind::Press) {
                held |= ModifierOf(action.Key);
                break;
            }
            event.Kind = EventKind::KeyUp;
            headless.At(action.Time, event);
            break;
        case TimedAction::Kind::Release:
            held &= ~ModifierOf(action.Key);
            event.Kind = EventKind::KeyUp;
            event.Shift = held | action.Shift;
            headless.At(action.Time, event);
            break;
        case TimedAction::Kind::Wheel:
            // Negative notches turn up, which events count as away from the user.
            event.Kind = EventKind::Wheel;
            event.Wheel = -action.Notches;
            headless.At(action.Time, event);
            break;
        }
    }
}

// One run of the script on a backend. `headless` is the same backend when it is the headless
// one (input, timed actions and the picture are available only there).
int Play(Backend& backend, HeadlessBackend* headless, const Options& options, int& errorCount, const std::function<void(const std::string&)>& onError,
         bool& holdErrors)
{
    // Declared before the application, so that they outlive the form that refers to them.
    TranscriptWriter transcript(stdout, options.Realtime);
    StateSnapshot state;
    InputFeed inputs(options.Inputs);

    TApplication Application(backend);
    Application.Initialize();
    Application.Title = kTitle;
    Application.OnErrorBox = [&onError](const std::string&, const std::string& message) { onError(message); };

    TForm1* Form1 = nullptr;
    const int errorsBefore = errorCount;
    holdErrors = true;
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = options.Script; });
    holdErrors = false;
    // Start-up fails only when the script cannot be read after all.
    if (errorCount != errorsBefore) {
        Complain(UnreadableAfterOpening(options.Script));
        return kUsage;
    }
    if (LinesLookLikeUtf8(*Form1->ScriptLines)) Complain(Utf8ScriptNote(options.Script));

    // Attached after start-up, so that the clearing of the new screen is not part of it.
    Form1->Listener = &transcript;

    // The reader's layer, only when asked for: saving and resuming the playthrough.
    std::optional<ReaderLayer> reader;
    std::optional<ResumeKeeper> keeper;
    const bool readerKeys = std::any_of(options.Actions.begin(), options.Actions.end(), [](const TimedAction& action) {
        return action.What != TimedAction::Kind::Type && action.What != TimedAction::Kind::Close;
    });
    if (options.SaveFile || options.ResumeFile || readerKeys) {
        reader.emplace(*Form1);
        keeper.emplace(*Form1, *reader, options.SaveFile.value_or(std::string()), [](const std::string& notice) { Complain(notice); });
        if (options.ResumeFile) keeper->ResumeFrom(*options.ResumeFile);
    }

    // Counts the lines run, withholds the tick that would run line N + 1 and ends the loop.
    RunWatch watch(*Form1, options.MaxLines, [&] { Application.Terminate(); });

    // The state as it was just before a close, which releases the lists. A window closed after
    // the run had come to rest for good is told by where it rested.
    std::string closeDescription = "the run ended: the window was closed";
    const auto formClose = Form1->OnClose;
    Form1->OnClose = [&](TObject* sender, TCloseAction& action) {
        state.Take(*Form1);
        const bool rests = Form1->Timer1.Interval() == 0 && Form1->PrintIdle && !Form1->Edit1.Visible();
        if (rests) {
            const Stop stop = watch.Where();
            closeDescription = DescribeStop(stop, watch.LineText(stop.Line), watch.LinesRun(), options.MaxLines);
        }
        if (formClose) formClose(sender, action);
    };
    // The lines are released when the window closes; the coverage needs them afterwards.
    std::vector<bool> coveredLines;
#if KIRUNE_HAVE_GIF
    std::unique_ptr<GifRecording> recording;
#endif
    if (options.CoverageFile) {
        watch.CountLines();
        coveredLines = RunnableLines(LineViews(*Form1->ScriptLines), Form1->TextCodePage());
    }

    if (headless != nullptr) {
        // At rest with the field open, the next input is typed at once, timed actions or not.
        headless->OnRest = [&] {
            if (!Form1->Edit1.Visible()) return false;
            const std::optional<std::string> line = inputs.Next();
            if (!line) return false;
            const std::string typed = Utf8ToCp932(*line);
            // Watched live in a terminal that shows what is typed, the answer is on the screen
            // already, with its line break; a piped one is echoed as the player echoes it.
            if (options.Realtime && inputs.ShownByTerminal()) transcript.SkipEcho(typed);
            headless->TypeLineAt(headless->Elapsed(), typed);
            return true;
        };
        if (options.RecordFile) {
#if KIRUNE_HAVE_GIF
            try {
                recording = std::make_unique<GifRecording>(*options.RecordFile, options.Scale.value_or(1));
            } catch (const std::exception& error) {
                Complain("cannot write '" + *options.RecordFile + "': " + error.what());
                return kFailed;
            }
            // Every present and every change of the field may change what the window shows.
            headless->OnPresent = headless->OnFieldChanged = [&] { recording->Picture(headless->Elapsed(), headless->Composite()); };
#else
            Complain("--record: this build has no GIF writer");
            return kFailed;
#endif
        }
        ScheduleActions(*headless, options.Actions);
    }

    Application.Run();
    transcript.Finish();

    int status = kEnded;
    const Stop stop = watch.Where();
    if (stop.Kind == StopKind::LineLimit) status = kStopped;
    else if (stop.Kind == StopKind::WaitsForInput || stop.Kind == StopKind::ReaderView) status = kWaitsForInput;
    if (!options.Quiet) Complain(stop.Kind == StopKind::WindowClosed ? closeDescription : DescribeStop(stop, watch.LineText(stop.Line), watch.LinesRun(), options.MaxLines));

    if (options.State) {
        if (!state.Taken) state.Take(*Form1);
        state.Write(stderr);
    }
    if (options.PngFile && headless != nullptr) {
        try {
            WritePng(*options.PngFile, headless->Composite());
        } catch (const std::exception& error) {
            Complain("cannot write '" + *options.PngFile + "': " + error.what());
            status = kFailed;
        }
    }
#if KIRUNE_HAVE_GIF
    if (recording) {
        try {
            recording->Picture(headless->Elapsed(), headless->Composite());
            recording->Finish(headless->Elapsed());
        } catch (const std::exception& error) {
            Complain("cannot write '" + *options.RecordFile + "': " + error.what());
            status = kFailed;
        }
    }
#endif
    if (options.CoverageFile) {
        try {
            WriteCoverage(*options.CoverageFile, options.Script, coveredLines, watch.LineCounts());
        } catch (const std::exception& error) {
            Complain("cannot write '" + *options.CoverageFile + "': " + error.what());
            status = kFailed;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain(std::string("cannot write the transcript: ") + std::strerror(errno));
        status = kFailed;
    }
    if (headless != nullptr) {
        // Everything is written. The system takes back the memory at once, where freeing a
        // script of millions of lines one by one would only keep the caller waiting.
        std::fflush(stderr);
        Utf8Console::Restore();
        std::_Exit(status);
    }
    return status;
}

int Main(const std::vector<std::string>& arguments)
{
    // --convert IN OUT: a UTF-8 script written again in Shift-JIS.
    if (std::find(arguments.begin(), arguments.end(), "--convert") != arguments.end()) {
        std::vector<std::string> paths;
        bool optionsEnded = false;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (!optionsEnded && arguments[i] == "--convert") continue;
            if (!optionsEnded && arguments[i] == "--") {
                optionsEnded = true;
                continue;
            }
            if (!optionsEnded && (arguments[i] == "-h" || arguments[i] == "--help")) {
                std::fputs(UsageText().c_str(), stdout);
                return kEnded;
            }
            if (!optionsEnded && arguments[i].size() > 1 && arguments[i][0] == '-') {
                Complain("--convert takes only the two paths IN and OUT, not '" + arguments[i] + "'");
                return kUsage;
            }
            paths.push_back(arguments[i]);
        }
        if (paths.size() != 2) {
            Complain("--convert needs two paths: the UTF-8 script to read and the file to write");
            std::fputs("Try 'kirune-run --help' for more information.\n", stderr);
            return kUsage;
        }
        return ConvertScript(paths[0], paths[1], stderr);
    }

    // --lint SCRIPT...: check scripts without running them; every other argument names a script.
    if (std::find(arguments.begin(), arguments.end(), "--lint") != arguments.end()) {
        std::vector<std::string> paths;
        std::vector<std::string> leftOut;
        bool optionsEnded = false;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string& argument = arguments[i];
            if (!optionsEnded && argument == "--lint") continue;
            if (!optionsEnded && argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (!optionsEnded && (argument == "--no-check" || argument.starts_with("--no-check="))) {
                std::string name;
                if (argument != "--no-check") name = argument.substr(11);
                else if (i + 1 < arguments.size()) name = arguments[++i];
                if (!IsCheckName(name)) {
                    Complain("--no-check: '" + name + "' is no check's name");
                    return kUsage;
                }
                leftOut.push_back(name);
                continue;
            }
            if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
                Complain("--lint takes only script paths and --no-check CHECK, not '" + argument + "'");
                return kUsage;
            }
            paths.push_back(argument);
        }
        std::cout.flush();
        return RunLint(paths, std::cout, std::cerr, leftOut);
    }

    Options options;
    try {
        options = ParseOptions(arguments);
    } catch (const UsageError& error) {
        Complain(error.what());
        std::fputs("Try 'kirune-run --help' for more information.\n", stderr);
        return kUsage;
    }
    if (options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return kEnded;
    }
    if (options.Version) {
        std::fputs("kirune-run 0.01\nLicense: GPL-3.0-or-later\n", stdout);
        return kEnded;
    }
    // Files of another kind are never written over, whatever the run does.
    const std::pair<const std::optional<std::string>&, OutputKind> outputs[] = {{options.PngFile, OutputKind::Png}, {options.RecordFile, OutputKind::Gif}, {options.CoverageFile, OutputKind::LcovTrace}};
    for (const auto& [file, kind] : outputs) {
        if (!file) continue;
        if (const auto refusal = RefuseToReplace(*file, kind)) {
            Complain(*refusal);
            return kUsage;
        }
    }
    if (const auto problem = OpenProblem(options.Script)) {
        Complain(Unreadable(options.Script, *problem));
        return kUsage;
    }
    if (options.Explore) {
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        const int status = Explore(options, stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            Complain(std::string("cannot write the report: ") + std::strerror(errno));
            return kUsage;
        }
        std::fflush(stderr);
        Utf8Console::Restore();
        // As after a headless run: the system takes back the memory at once.
        std::_Exit(status);
    }

    int errorCount = 0;
    bool holdErrors = false;  // while the script loads: its failure has a message of its own
    auto onError = [&errorCount, &holdErrors](const std::string& cp932Message) {
        ++errorCount;
        if (!holdErrors) ReportError(cp932Message);
    };

    if (options.Window) {
        std::string complaint;
        const std::optional<int> environmentScale = ScaleFromEnvironment(complaint);
        std::unique_ptr<Backend> window;
        try {
            window = CreateWindowBackend(options.Scale ? options.Scale : environmentScale);
            if (!options.Scale && !complaint.empty()) Complain(complaint);
            return Play(*window, nullptr, options, errorCount, onError, holdErrors);
        } catch (const std::exception& error) {
            // No display, or no window could be made on it.
            Complain(error.what());
            return kFailed;
        }
    }

    // The transcript of a run watched live is flushed by character; otherwise in big blocks.
    if (!options.Realtime) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    HeadlessBackend backend(0, options.Realtime ? HeadlessBackend::Clock::Real : HeadlessBackend::Clock::Virtual);
    backend.EchoErrors = false;
    backend.KeepPicture = options.PngFile.has_value() || options.RecordFile.has_value();
    return Play(backend, &backend, options, errorCount, onError, holdErrors);
}

}  // namespace

}  // namespace kirune::run

int main(int argc, char** argv)
{
    try {
        // The transcript is the same bytes on every system: UTF-8 with LF line ends, shown as
        // such by a console.
        kirune::UseBinaryStandardStreams();
        const kirune::Utf8Console console;
        return kirune::run::Main(kirune::CommandLineArguments(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kirune-run: %s\n", error.what());
        return 1;
    }
}
