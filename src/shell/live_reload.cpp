// Live reload: the new script replayed headless up to where the answers given so far lead, and
// its state taken over by the window's form.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/live_reload.h"

#include <memory>

#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "shell/form1.h"
#include "shell/script_file.h"
#include "text/text.h"

namespace kirune {

namespace {

std::string FileName(const std::string& path)
{
    const std::size_t separator = path.find_last_of(kPathSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string CountOfAnswers(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " answer" : " answers");
}

}  // namespace

LiveReload::LiveReload(TForm1& form, std::string path, std::function<void(const std::string&)> notice)
    : form_(form), path_(std::move(path)), notice_(std::move(notice))
{
    try {
        bytes_ = ReadWholeFile(FindFileAnyCase(path_));
    } catch (const std::exception&) {
        // Whatever is read at the first change differs from this, and is played.
    }
    // Each completed input is an answer to replay: the field closes on it.
    auto keyUp = form_.Edit1.OnKeyUp;
    form_.Edit1.OnKeyUp = [this, keyUp](TObject* sender, std::uint16_t& key, TShiftState shift) {
        const bool open = form_.Edit1.Visible();
        Answer answer{form_.InputVarName, form_.Edit1.Text()};
        if (keyUp) keyUp(sender, key, shift);
        if (open && !form_.Edit1.Visible()) answers_.push_back(std::move(answer));
    };
    // A change that came during a print is taken at the next tick between prints.
    auto tick = form_.Timer1.OnTimer;
    form_.Timer1.OnTimer = [this, tick](TObject* sender) {
        if (pending_ && form_.PrintIdle && !form_.Closed()) {
            pending_ = false;
            Reload();
            return;
        }
        if (tick) tick(sender);
    };
}

void LiveReload::FileChanged()
{
    if (form_.Closed()) return;
    if (!form_.PrintIdle) {
        pending_ = true;
        return;
    }
    pending_ = false;
    Reload();
}

void LiveReload::Reload()
{
    const std::string file = FindFileAnyCase(path_);
    std::string bytes;
    try {
        bytes = ReadWholeFile(file);
    } catch (const std::exception&) {
        // Half saved, or being replaced: the next change brings the whole file.
        return;
    }
    // A save without edits, or a second report of one save.
    if (bytes == bytes_) return;
    bytes_ = bytes;
    auto lines = std::make_shared<const ScriptLineList>(SplitScriptLines(std::move(bytes)));

    // The new script plays headless on the virtual clock, so that no pause takes real time.
    HeadlessBackend backend(0, HeadlessBackend::Clock::Virtual);
    backend.KeepPicture = false;
    backend.EchoErrors = false;
    TApplication Application(backend);
    Application.TextCodePage = form_.TextCodePage();
    Application.Initialize();
    Application.Title = kTitle;
    TForm1* replay = nullptr;
    Application.CreateForm<TForm1>(replay, [&](TForm1& form) {
        form.ScriptPath = file;
        form.LoadedScript = lines;
    });

    std::size_t given = 0;
    std::uint64_t ticks = 0;
    enum class Stop { AllReplayed, OtherPrompt, NotReached, LineLimit } stop = Stop::AllReplayed;
    if (!answers_.empty()) {
        // The replay ends as soon as its last answer is in: from there the window goes on live.
        auto keyUp = replay->Edit1.OnKeyUp;
        replay->Edit1.OnKeyUp = [&, keyUp](TObject* sender, std::uint16_t& key, TShiftState shift) {
            const bool open = replay->Edit1.Visible();
            if (keyUp) keyUp(sender, key, shift);
            if (open && !replay->Edit1.Visible() && given == answers_.size()) Application.Terminate();
        };
        backend.OnRest = [&] {
            if (!replay->Edit1.Visible()) {
                stop = Stop::NotReached;
                return false;
            }
            if (!SameTextIgnoringCase(answers_[given].Variable, replay->InputVarName, replay->TextCodePage())) {
                stop = Stop::OtherPrompt;
                return false;
            }
            backend.TypeLineAt(backend.Elapsed(), answers_[given].Text);
            ++given;
            return true;
        };
        // An endless loop between two prompts is left where the limit finds it.
        auto tick = replay->Timer1.OnTimer;
        replay->Timer1.OnTimer = [&, tick](TObject* sender) {
            if (++ticks > kMostReplayedLines) {
                stop = Stop::LineLimit;
                Application.Terminate();
                return;
            }
            if (tick) tick(sender);
        };
        Application.Run();
    }

    form_.AdoptRun(*replay);
    std::string notice = "reloaded " + FileName(file) + ": replayed " + std::to_string(given) + " of " + CountOfAnswers(answers_.size());
    if (given < answers_.size()) {
        const std::string prompt = "the prompt for \"" + Cp932ToUtf8(answers_[given].Variable) + "\"";
        switch (stop) {
        case Stop::OtherPrompt: notice += "; " + prompt + " no longer comes next (\"" + Cp932ToUtf8(replay->InputVarName) + "\" does)"; break;
        case Stop::NotReached: notice += "; the script no longer reaches " + prompt; break;
        case Stop::LineLimit: notice += "; stopped after " + std::to_string(kMostReplayedLines) + " lines without reaching " + prompt; break;
        case Stop::AllReplayed: break;
        }
        answers_.resize(given);
    }
    notice_(notice + "; playing on live");
}

}  // namespace kirune
