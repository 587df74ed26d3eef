// How long after a row's line break the speech service has the row: a short story played at its
// real pace on the headless backend, each row spoken through the service that SPEECHD_ADDRESS
// (or the user's default) names. Not a test; bench/speech_delay.sh runs it on a private service.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "platform/speech/speech.h"
#include "shell/form1.h"

int main(int argc, char** argv)
{
    using namespace kirune;
    if (argc != 2) {
        std::fputs("usage: speech_delay SCRIPT\n", stderr);
        return 2;
    }
    std::string problem;
    std::unique_ptr<Speaker> speaker = OpenSpeaker(problem);
    if (!speaker) {
        std::fprintf(stderr, "speech_delay: no speech: %s\n", problem.c_str());
        return 1;
    }
    std::mutex mutex;
    std::vector<double> delays;
    speaker->OnDelivered = [&](std::chrono::steady_clock::duration delay) {
        std::lock_guard<std::mutex> lock(mutex);
        delays.push_back(std::chrono::duration<double, std::milli>(delay).count());
    };
    {
        SpokenRows spoken(*speaker);
        HeadlessBackend backend(0, HeadlessBackend::Clock::Real);
        backend.KeepPicture = false;
        TApplication Application(backend);
        Application.Initialize();
        TForm1* Form1 = nullptr;
        Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = argv[1]; });
        Form1->AddListener(spoken);
        Application.Run();
        Form1->RemoveListener(spoken);
    }
    speaker.reset();
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) {
        std::fputs("speech_delay: no row reached the service\n", stderr);
        return 1;
    }
    std::printf("rows: %zu, from line break to the service having the row: median %.2f ms, max %.2f ms\n", delays.size(), delays[delays.size() / 2], delays.back());
    return 0;
}
