// The player's entry: the application, its one window, and the message loop.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window_backend.h"
#include "shell/command_line.h"
#include "shell/form1.h"
#include "shell/live_reload.h"

int main(int argc, char** argv)
{
    using namespace kirune;
    const PlayerCommand command = ParsePlayerCommand(CommandLineArguments(argc, argv));
    if (!command.Error.empty()) {
        std::fprintf(stderr, "kirune: %s\nTry 'kirune --help' for more information.\n", command.Error.c_str());
        return 2;
    }
    if (command.Help || command.Version) {
        std::fputs((command.Help ? PlayerUsage() : PlayerVersion()).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::unique_ptr<Backend> backend;
    try {
        backend = CreateWindowBackend();
    } catch (const DisplayUnavailable& error) {
        std::fprintf(stderr, "kirune: %s\n", error.what());
        return 1;
    }
    TApplication Application(*backend);
    Application.Initialize();
    Application.Title = kTitle;
    TForm1* Form1 = nullptr;
    // With no script named, the one named after the program plays.
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = command.Script.value_or(std::string()); });
    std::unique_ptr<LiveReload> reload;
    if (command.Watch) {
        reload = std::make_unique<LiveReload>(*Form1, *command.Script, [](const std::string& notice) { std::fprintf(stderr, "kirune: %s\n", notice.c_str()); });
        Form1->OnFileChanged = [&reload](TObject*, const std::string&) { reload->FileChanged(); };
        if (!backend->WatchFile(FindFileAnyCase(*command.Script))) std::fprintf(stderr, "kirune: --watch: this system cannot watch '%s'; playing it once\n", command.Script->c_str());
    }
    Application.Run();
    return 0;
}
