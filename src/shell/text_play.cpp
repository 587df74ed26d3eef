// Plays a script in the terminal: the grid's bytes go out as UTF-8 as they print, a clear screen
// as a blank line and a rule, and the field reads one line of input. Where the terminal itself
// shows what the reader typed, the answer's echo is not written again.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/text_play.h"

#include <cstdio>

#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/headless/headless_backend.h"
#include "platform/terminal.h"
#include "screen/rows.h"
#include "shell/form1.h"

namespace kirune {

namespace {

const char* const kRule = "----------------------------------------------------------------\n";

class TerminalWriter : public RowListener {
public:
    explicit TerminalWriter(TerminalSession& terminal) : terminal_(terminal) {}

    // Ends a row left open, such as a prompt whose input never came.
    void Finish()
    {
        if (open_) terminal_.Write(stream_.Flush() + "\n");
        open_ = false;
    }

protected:
    void RowByte(char c, bool answer) override
    {
        if (answer && terminal_.Interactive()) return;
        open_ = true;
        const std::string text = stream_.Feed(static_cast<unsigned char>(c));
        if (!text.empty()) terminal_.Write(text);
    }

    void RowCompleted(const std::string&, bool answer) override
    {
        // The reader's Enter has ended the line on the terminal already.
        if (answer && terminal_.Interactive()) {
            open_ = false;
            return;
        }
        terminal_.Write(stream_.Flush() + "\n");
        open_ = false;
    }

    void RowsCleared() override { terminal_.Write(std::string("\n") + kRule); }

private:
    TerminalSession& terminal_;
    Cp932Stream stream_;
    bool open_ = false;
};

}  // namespace

int PlayInTerminal(const std::string& scriptPath)
{
    TerminalSession terminal;
    HeadlessBackend backend(0, HeadlessBackend::Clock::Real);
    backend.KeepPicture = false;
    backend.EchoErrors = false;
    int errors = 0;
    TerminalWriter writer(terminal);

    TApplication Application(backend);
    Application.Initialize();
    Application.Title = kTitle;
    Application.OnErrorBox = [&errors](const std::string&, const std::string& message) {
        ++errors;
        std::fprintf(stderr, "kirune: %s\n", Cp932ToUtf8(message).c_str());
        std::fflush(stderr);
    };
    TForm1* Form1 = nullptr;
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = scriptPath; });
    // Start-up fails only when the script cannot be read; the message was written.
    if (errors != 0) return 1;
    // Listening from here on: the clearing of the new screen is no part of the story.
    Form1->AddListener(writer);

    // With the field open and nothing else to do, the run rests: the next line of input is
    // typed into the field at once, and the end of input ends the run.
    backend.OnRest = [&] {
        if (!Form1->Edit1.Visible()) return false;
        const std::optional<std::string> line = terminal.ReadLine();
        if (!line) return false;
        backend.TypeLineAt(backend.Elapsed(), Utf8ToCp932(*line));
        return true;
    };
    Application.Run();
    writer.Finish();
    Form1->RemoveListener(writer);
    return 0;
}

}  // namespace kirune
