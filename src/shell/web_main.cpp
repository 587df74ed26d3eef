// The player's entry in the browser: the application, its one window and the message loop, with
// the script the page fetched (its file name is the one argument).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "platform/application.h"
#include "platform/web/web_backend.h"
#include "shell/form1.h"

int main(int argc, char** argv)
{
    using namespace kirune;
    const std::string script = argc > 1 ? argv[1] : "demo.txt";
    {
        std::unique_ptr<Backend> backend = CreateWebBackend();
        const std::unique_ptr<ScreenListener> storyLog = CreateWebStoryLog();
        TApplication Application(*backend);
        Application.Initialize();
        Application.Title = kTitle;
        TForm1* Form1 = nullptr;
        Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = script; });
        // From here on: the clearing of the new screen is no part of the story.
        if (Form1 != nullptr) Form1->AddListener(*storyLog);
        Application.Run();
    }
    ReportWebRunEnded();
    return 0;
}
