// The time kirune --watch takes to reload a changed script and replay the answers given so far:
// a script of 20 prompts (each with a few printed lines) is played with 20 answers, the file is
// changed, and the reload is timed, best of ten.
// Usage: reload_replay [ANSWERS]
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "shell/form1.h"
#include "shell/live_reload.h"

using namespace kirune;

namespace {

std::string Script(int prompts, const std::string& greeting)
{
    std::string script = "$GAMENAME \"bench\"\n";
    for (int i = 0; i < prompts; ++i) {
        script += "!Question " + std::to_string(i) + ": what do you say?\n";
        script += "!" + std::string(40, 'x') + "\n";
        script += "(q" + std::to_string(i) + ")\n";
        script += "?q" + std::to_string(i) + "=\"yes\" !You said yes.\n";
    }
    return script + "!" + greeting + "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    const int prompts = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kirune-reload-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "story.txt").string();
    std::ofstream(path, std::ios::binary) << Script(prompts, "The end.");

    HeadlessBackend backend;
    TApplication Application(backend);
    Application.Initialize();
    Application.Title = kTitle;
    TForm1* Form1 = nullptr;
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = path; });
    std::string notice;
    LiveReload reload(*Form1, path, [&notice](const std::string& line) { notice = line; });
    int typed = 0;
    backend.OnRest = [&] {
        if (!Form1->Edit1.Visible() || typed == prompts) return false;
        backend.TypeLineAt(backend.Elapsed(), typed++ % 2 == 0 ? "yes" : "no");
        return true;
    };
    Application.Run();
    if (static_cast<int>(reload.Answers().size()) != prompts) {
        std::fprintf(stderr, "reload_replay: %zu answers were given, not %d\n", reload.Answers().size(), prompts);
        return 1;
    }

    double best = 1e9;
    for (int round = 0; round < 10; ++round) {
        // Each round changes the last line, so that the file differs from the one played.
        std::ofstream(path, std::ios::binary) << Script(prompts, "The end, take " + std::to_string(round) + ".");
        const auto start = std::chrono::steady_clock::now();
        reload.FileChanged();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("reload and replay of %d answers: %.1f ms (best of 10); %s\n", prompts, best, notice.c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
