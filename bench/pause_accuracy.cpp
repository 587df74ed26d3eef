// Measures the pause after each printed byte on the real clock, in the real window, and the rate
// of the 10 ms step timer's ticks. Prints the minimum, median and maximum of a number of 50 ms
// pauses, in milliseconds, then the ticks counted in two seconds.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/application.h"
#include "platform/window_backend.h"
#include "shell/form1.h"

int main(int argc, char** argv)
{
    using namespace kirune;
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    std::unique_ptr<Backend> backend;
    try {
        backend = CreateWindowBackend();
    } catch (const DisplayUnavailable& error) {
        std::fprintf(stderr, "pause_accuracy: %s\n", error.what());
        return 1;
    }
    // An empty script: nothing runs, so the pauses measured are the only work.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "kirune-pause-accuracy.txt";
    std::ofstream(empty, std::ios::binary).close();
    TApplication application(*backend);
    application.Title = kTitle;
    TForm1* form = nullptr;
    application.CreateForm(form, std::function<void(TForm1&)>([&](TForm1& f) { f.ScriptPath = empty.string(); }));
    backend->ShowMainWindow();

    std::vector<double> pauses;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        form->Delay(kBytePause);
        pauses.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(pauses.begin(), pauses.end());
    const long atOrBelow50 = std::count_if(pauses.begin(), pauses.end(), [](double p) { return p <= 50.0; });
    std::printf("pauses: %d  min %.3f ms  median %.3f ms  max %.3f ms  at or below 50 ms: %ld\n", count, pauses.front(),
                pauses[pauses.size() / 2], pauses.back(), atOrBelow50);

    // The step timer armed for two seconds of the real clock, its ticks counted.
    int ticks = 0;
    form->Timer1.OnTimer = [&](TObject*) { ++ticks; };
    form->Timer1.SetInterval(kStepInterval);
    const std::uint32_t begin = application.GetTickCount();
    while (application.GetTickCount() - begin < 2000) {
        application.ProcessMessages();
        application.WaitMessage(2000 - (application.GetTickCount() - begin));
    }
    std::printf("ticks: %d in 2 s (%.1f a second)\n", ticks, ticks / 2.0);
    std::filesystem::remove(empty);
    return atOrBelow50 == 0 ? 0 : 1;
}
