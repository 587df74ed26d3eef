// The player's entry in the browser: the application, its one window and the message loop, with
// the script the page fetched (its file name is the first argument), and the reader's layer.
// With --saving the playthrough is saved at each input prompt, on close and when the page asks
// (as it is hidden); with --resume it picks up the save the page put in place. The page keeps
// the saves: each one written here is handed to it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <string>

#include "platform/application.h"
#include "platform/files.h"
#include "platform/web/web_backend.h"
#include "reader/reader_layer.h"
#include "reader/resume.h"
#include "shell/form1.h"

namespace {

// Where the page puts the save it has and takes the ones written (the program's own memory).
constexpr const char* kSavePath = "/saves/play.save";

// Saves at rest only: a save the page asks for while a line runs (or a print types) is written
// once it is over.
class WebSaving {
public:
    void Attach(kirune::TForm1& form, kirune::ResumeKeeper& keeper, kirune::ReaderLayer& layer)
    {
        form_ = &form;
        keeper_ = &keeper;
        // The keeper saves at prompts and on close; the page gets each of those saves too.
        auto prompt = layer.OnPrompt;
        layer.OnPrompt = [this, prompt] {
            if (prompt) prompt();
            Handed();
        };
        auto close = form.OnClose;
        form.OnClose = [this, close](kirune::TObject* sender, kirune::TCloseAction& action) {
            if (close) close(sender, action);
            Handed();
        };
        auto tick = form.Timer1.OnTimer;
        form.Timer1.OnTimer = [this, tick](kirune::TObject* sender) {
            ++ticks_;
            if (tick) tick(sender);
            --ticks_;
            if (wanted_) Request(kirune::WebRequest::Save);
        };
    }

    void Request(kirune::WebRequest request)
    {
        if (keeper_ == nullptr) return;
        switch (request) {
        case kirune::WebRequest::SavingOff: keeper_->Saving = false; return;
        case kirune::WebRequest::SavingOn: keeper_->Saving = true; [[fallthrough]];
        case kirune::WebRequest::Save:
            wanted_ = true;
            if (ticks_ > 0 || !form_->PrintIdle || form_->Closed()) return;
            wanted_ = false;
            keeper_->SaveNow();
            Handed();
            return;
        }
    }

private:
    void Handed()
    {
        if (keeper_->Saving) kirune::ReportWebSaved(kSavePath);
    }

    kirune::TForm1* form_ = nullptr;
    kirune::ResumeKeeper* keeper_ = nullptr;
    int ticks_ = 0;        // ticks of the step timer under way
    bool wanted_ = false;  // a save waits for the next rest
};

}  // namespace

int main(int argc, char** argv)
{
    using namespace kirune;
    const std::string script = argc > 1 ? argv[1] : "demo.txt";
    bool saving = false;
    bool resume = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--saving") saving = true;
        else if (option == "--resume") resume = true;
    }
    {
        WebSaving webSaving;
        std::unique_ptr<Backend> backend = CreateWebBackend([&webSaving](WebRequest request) { webSaving.Request(request); });
        const std::unique_ptr<ScreenListener> storyLog = CreateWebStoryLog();
        TApplication Application(*backend);
        Application.Initialize();
        Application.Title = kTitle;
        TForm1* Form1 = nullptr;
        Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = script; });
        std::optional<ReaderLayer> reader;
        std::optional<ResumeKeeper> keeper;
        if (Form1 != nullptr) {
            reader.emplace(*Form1);
            // Only a script that plays is saved: the banner and a script that could not be
            // opened are not.
            if (FileExists(script) && Form1->ScreenBitmap) {
                keeper.emplace(*Form1, *reader, kSavePath, [](const std::string& notice) { ReportWebNotice(notice); });
                keeper->Saving = saving;
                webSaving.Attach(*Form1, *keeper, *reader);
                if (resume) keeper->ResumeFromSave();
            }
            // From here on: the clearing of the new screen is no part of the story.
            Form1->AddListener(*storyLog);
        }
        Application.Run();
    }
    ReportWebRunEnded();
    return 0;
}
