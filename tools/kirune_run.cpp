// kirune-run: runs any script as the player would, headless on a virtual clock, in real time or
// in a real window; feeds it input, writes a transcript, saves the picture, reports the state.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "explore.h"
#include "lint/lint.h"
#include "output_files.h"
#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/system.h"
#include "platform/window_backend.h"
#include "png_writer.h"
#include "reader/reader_layer.h"
#include "reader/resume.h"
#include "run_options.h"
#include "run_watch.h"
#include "shell/form1.h"
#include "transcript.h"

namespace kirune::run {

namespace {

enum ExitStatus : int {
    kEnded = 0,
    kFailed = 1,  // the script could not be read (or another file could not be written)
    kUsage = 2,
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

    std::optional<std::string> Next()
    {
        if (next_ < given_.size()) return given_[next_++];
        if (stdinDone_) return std::nullopt;
        std::string line;
        if (!std::getline(std::cin, line)) {
            stdinDone_ = true;
            return std::nullopt;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

private:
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

void ReportError(const std::string& cp932Message)
{
    Complain("error: " + Cp932ToUtf8(cp932Message));
}

// A real window whose error boxes are also written to standard error.
class ErrorEchoingBackend : public Backend {
public:
    ErrorEchoingBackend(std::unique_ptr<Backend> inner, std::function<void(const std::string&)> onError)
        : inner_(std::move(inner)), onError_(std::move(onError))
    {
    }

    std::uint32_t TickCount() override { return inner_->TickCount(); }
    std::optional<Event> PollEvent() override { return inner_->PollEvent(); }
    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override { return inner_->WaitEvent(timeoutMs); }
    std::string ModuleFileName() override { return inner_->ModuleFileName(); }
    void OpenWindow(int clientWidth, int clientHeight, const std::string& caption) override { inner_->OpenWindow(clientWidth, clientHeight, caption); }
    void ShowWindow() override { inner_->ShowWindow(); }
    void SetCaption(const std::string& caption) override { inner_->SetCaption(caption); }
    void Present(const TBitmap& client, const TRect& changed) override { inner_->Present(client, changed); }
    void FieldChanged(TEdit& field) override { inner_->FieldChanged(field); }
    std::optional<bool> ImeOpenStatus() override { return inner_->ImeOpenStatus(); }
    void ShowErrorBox(const std::string& caption, const std::string& message) override
    {
        onError_(message);
        inner_->ShowErrorBox(caption, message);
    }

private:
    std::unique_ptr<Backend> inner_;
    std::function<void(const std::string&)> onError_;
};

// One run of the script on a backend. `headless` is the same backend when it is the headless
// one (input, timed actions and the picture are available only there).
int Play(Backend& backend, HeadlessBackend* headless, const Options& options, int& errorCount)
{
    // Declared before the application, so that they outlive the form that refers to them.
    TranscriptWriter transcript(stdout, options.Realtime);
    StateSnapshot state;
    InputFeed inputs(options.Inputs);

    TApplication Application(backend);
    Application.Initialize();
    Application.Title = kTitle;

    TForm1* Form1 = nullptr;
    const int errorsBefore = errorCount;
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = options.Script; });
    // Start-up fails only when the script cannot be read after all; its error was reported.
    if (errorCount != errorsBefore) return kFailed;

    // Attached after start-up, so that the clearing of the new screen is not part of it.
    Form1->Listener = &transcript;

    // The reader's layer, only when asked for: saving and resuming the playthrough.
    std::optional<ReaderLayer> reader;
    std::optional<ResumeKeeper> keeper;
    if (options.SaveFile || options.ResumeFile) {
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
    if (options.CoverageFile) {
        watch.CountLines();
        coveredLines = RunnableLines(LineViews(*Form1->ScriptLines));
    }

    if (headless != nullptr) {
        // At rest with the field open, the next input is typed at once, timed actions or not.
        headless->OnRest = [&] {
            if (!Form1->Edit1.Visible()) return false;
            const std::optional<std::string> line = inputs.Next();
            if (!line) return false;
            headless->TypeLineAt(headless->Elapsed(), Utf8ToCp932(*line));
            return true;
        };
        for (const TimedAction& action : options.Actions) {
            if (action.Close) headless->CloseAt(action.Time);
            else headless->TypeLineAt(action.Time, Utf8ToCp932(action.Text));
        }
    }

    Application.Run();
    transcript.Finish();

    int status = kEnded;
    const Stop stop = watch.Where();
    if (stop.Kind == StopKind::LineLimit) status = kStopped;
    else if (stop.Kind == StopKind::WaitsForInput) status = kWaitsForInput;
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
        std::_Exit(status);
    }
    return status;
}

int Main(const std::vector<std::string>& arguments)
{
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
    const std::pair<const std::optional<std::string>&, OutputKind> outputs[] = {{options.PngFile, OutputKind::Png}, {options.CoverageFile, OutputKind::LcovTrace}};
    for (const auto& [file, kind] : outputs) {
        if (!file) continue;
        if (const auto refusal = RefuseToReplace(*file, kind)) {
            Complain(*refusal);
            return kUsage;
        }
    }
    if (const auto problem = OpenProblem(options.Script)) {
        Complain("cannot read '" + options.Script + "': " + *problem);
        // An exploration's statuses 0 and 1 tell how the playthroughs ended.
        return options.Explore ? kUsage : kFailed;
    }
    if (options.Explore) {
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        const int status = Explore(options, stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            Complain(std::string("cannot write the report: ") + std::strerror(errno));
            return kUsage;
        }
        std::fflush(stderr);
        // As after a headless run: the system takes back the memory at once.
        std::_Exit(status);
    }

    int errorCount = 0;
    auto onError = [&errorCount](const std::string& cp932Message) {
        ++errorCount;
        ReportError(cp932Message);
    };

    if (options.Window) {
        std::unique_ptr<Backend> window;
        try {
            window = CreateWindowBackend(options.Scale);
        } catch (const std::exception& error) {
            Complain(error.what());
            return kFailed;
        }
        ErrorEchoingBackend backend(std::move(window), onError);
        return Play(backend, nullptr, options, errorCount);
    }

    // The transcript of a run watched live is flushed by character; otherwise in big blocks.
    if (!options.Realtime) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    HeadlessBackend backend(0, options.Realtime ? HeadlessBackend::Clock::Real : HeadlessBackend::Clock::Virtual);
    backend.EchoErrors = false;
    backend.KeepPicture = options.PngFile.has_value();
    backend.OnError = [&onError](const HeadlessBackend::ErrorBox& box) { onError(box.Message); };
    return Play(backend, &backend, options, errorCount);
}

}  // namespace

}  // namespace kirune::run

int main(int argc, char** argv)
{
    try {
        // The transcript is the same bytes on every system: UTF-8 with LF line ends.
        kirune::UseBinaryStandardStreams();
        return kirune::run::Main(kirune::CommandLineArguments(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kirune-run: %s\n", error.what());
        return 1;
    }
}
