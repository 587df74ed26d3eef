// The player's entry: the application, its one window, and the message loop.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "platform/application.h"
#include "platform/window_backend.h"
#include "shell/form1.h"

int main()
{
    using namespace kirune;
    // The command line is ignored: the script is always the one named after the program.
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
    Application.CreateForm(Form1);
    Application.Run();
    return 0;
}
