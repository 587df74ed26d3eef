// The player's entry: the application, its one window, and the message loop; or, with --text,
// the same story played in the terminal.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/files.h"
#include "platform/picture_scale.h"
#include "platform/speech/speech.h"
#include "platform/system.h"
#include "platform/window_backend.h"
#include "shell/command_line.h"
#include "reader/reader_layer.h"
#include "reader/resume.h"
#include "shell/form1.h"
#include "shell/live_reload.h"
#include "shell/text_play.h"
#include "text/utf8_check.h"

int main(int argc, char** argv)
{
    using namespace kirune;
    const PlayerCommand command = ParsePlayerCommand(CommandLineArguments(argc, argv));
    if (!command.Error.empty()) {
        TellUser("kirune: " + command.Error + "\nTry 'kirune --help' for more information.\n", true);
        return 2;
    }
    if (command.Help || command.Version) {
        return TellUser(command.Help ? PlayerUsage() : PlayerVersion(), false) ? 0 : 1;
    }
    if (command.Text) return PlayInTerminal(command.Script.value_or(std::string()));

    std::unique_ptr<Backend> backend;
    std::string complaint;
    const std::optional<int> scale = ScaleFromEnvironment(complaint);
    try {
        backend = CreateWindowBackend(scale);
    } catch (const DisplayUnavailable& error) {
        std::fprintf(stderr, "kirune: %s\n", error.what());
        return 1;
    }
    if (!complaint.empty()) std::fprintf(stderr, "kirune: %s\n", complaint.c_str());
    // Without a speech service the story plays on, silent, after one line that says why.
    std::unique_ptr<Speaker> speaker;
    if (command.Speak) {
        std::string problem;
        speaker = OpenSpeaker(problem);
        if (!speaker) std::fprintf(stderr, "kirune: no speech: %s; playing without it\n", problem.c_str());
    }
    std::unique_ptr<SpokenRows> spoken;
    if (speaker) spoken = std::make_unique<SpokenRows>(*speaker);

    TApplication Application(*backend);
    Application.Initialize();
    Application.Title = kTitle;
    // The reader's key for speech: Escape silences it.
    if (speaker) Application.OnReaderKey = [&speaker](ReaderAction action) {
        if (action != ReaderAction::StopSpeech) return false;
        speaker->Stop();
        return true;
    };
    TForm1* Form1 = nullptr;
    try {
        // With no script named, the one named after the program plays.
        Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = command.Script.value_or(std::string()); });
    } catch (const WindowUnavailable& error) {
        // There is no window to show a box for; the system's own box still says so.
        std::fprintf(stderr, "kirune: %s\n", error.what());
        backend->ShowErrorBox(Application.Title, error.what());
        return 1;
    }
    // A script saved as UTF-8 plays as its bytes say; the one who started it is told why its
    // text looks garbled, and how to mend that.
    if (Form1 != nullptr && Form1->ScriptLines && LinesLookLikeUtf8(*Form1->ScriptLines)) {
        const std::string path = command.Script.value_or(TForm1::ScriptPathFor(backend->ModuleFileName()));
        std::fprintf(stderr, "kirune: %s\n", Utf8ScriptNote(path).c_str());
        std::fflush(stderr);
    }
    if (spoken && Form1 != nullptr) Form1->AddListener(*spoken);
    ReaderLayer reader(*Form1);
    std::optional<ResumeKeeper> keeper;
    if (command.Resume) {
        // Only a script that plays can be resumed; the banner is not saved.
        const std::string script = FindFileAnyCase(command.Script.value_or(TForm1::ScriptPathFor(backend->ModuleFileName())));
        if (FileExists(script) && Form1->ScreenBitmap) {
            keeper.emplace(*Form1, reader, SavePathFor(script), [](const std::string& notice) { std::fprintf(stderr, "kirune: %s\n", notice.c_str()); });
            keeper->ResumeFromSave();
        }
    }
    std::unique_ptr<LiveReload> reload;
    if (command.Watch && Form1 != nullptr) {
        reload = std::make_unique<LiveReload>(*Form1, *command.Script, [](const std::string& notice) { std::fprintf(stderr, "kirune: %s\n", notice.c_str()); });
        // The changed script shows at once, in place of the backlog or the help.
        Form1->OnFileChanged = [&reload, &reader](TObject*, const std::string&) {
            reader.Leave();
            reload->FileChanged();
        };
        if (!backend->WatchFile(FindFileAnyCase(*command.Script))) std::fprintf(stderr, "kirune: --watch: this system cannot watch '%s'; playing it once\n", command.Script->c_str());
    }
    Application.Run();
    return 0;
}
