// Measures the pause after each printed byte on the real clock, in the real window.
// Prints the minimum, median and maximum of a number of 50 ms pauses, in milliseconds.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/application.h"
#include "platform/sdl/sdl_backend.h"
#include "shell/form1.h"

int main(int argc, char** argv)
{
    using namespace kirune;
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    std::unique_ptr<Backend> backend;
    try {
        backend = CreateSdlBackend();
    } catch (const DisplayUnavailable& error) {
        std::fprintf(stderr, "pause_accuracy: %s\n", error.what());
        return 1;
    }
    TApplication application(*backend);
    application.Title = kTitle;
    TForm1* form = nullptr;
    // An empty script: nothing runs, so the pauses measured are the only work.
    application.CreateForm(form, std::function<void(TForm1&)>([](TForm1& f) { f.ScriptPath = "/dev/null"; }));
    backend->ShowWindow();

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
    return atOrBelow50 == 0 ? 0 : 1;
}
