// Fuzz target: the script loader and the engine together. The input is the bytes of a script
// file, split into lines by the loader and handed to a new player, which runs them headless on
// the virtual clock as it runs a script it read, with the user's answers and actions taken from
// the input itself. (Reading a file is left out: it costs more than a short run, and its own
// tests cover it.)
//
// The loader reads up to the first NUL byte; what follows the NUL drives the user:
//  - a first byte 0x01 switches to a single-byte code page for the run (no byte is a lead byte);
//  - then lines, split at LF: each one is an answer, typed and followed by Enter whenever the run
//    rests with the input field open, in order;
//  - a line that starts with ESC is a timed action instead: the two bytes after the ESC are a
//    virtual time in milliseconds (little-endian); then the rest of the line is typed and Enter
//    released, or, when nothing follows, the window's close button is clicked. Actions may fall
//    anywhere, in the middle of a print too.
// Every run ends quickly: after kMaxTicks ticks of the step timer, or, when the virtual clock
// passes kBudgetMs, right in the middle of a print if need be (about 98 printed bytes: enough to
// fill a row and wrap, or for 24 short print lines to scroll).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_player.h"
#include "shell/script_file.h"
#include "text/text.h"

namespace {

using namespace kirune;

constexpr std::uint64_t kMaxTicks = 500;
constexpr std::uint32_t kBudgetMs = 5000;
constexpr std::size_t kMaxAnswers = 64;
constexpr std::size_t kMaxActions = 16;

// Thrown from the present hook when the virtual time is used up; it is no std::exception, so no
// handler's guard catches it and it leaves the message loop at once.
struct OutOfTime {};

struct User {
    bool singleByte = false;
    std::deque<std::string> answers;
    struct Action {
        std::uint32_t time;
        std::string text;
        bool close;
    };
    std::deque<Action> actions;
};

User ReadUser(std::string_view data)
{
    User user;
    const std::size_t nul = data.find('\0');
    if (nul == std::string_view::npos) return user;
    std::string_view rest = data.substr(nul + 1);
    if (!rest.empty() && rest[0] == '\x01') {
        user.singleByte = true;
        rest.remove_prefix(1);
    }
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line[0] == '\x1b') {
            if (line.size() < 3 || user.actions.size() >= kMaxActions) continue;
            const auto time = static_cast<std::uint32_t>(static_cast<unsigned char>(line[1]) | static_cast<unsigned char>(line[2]) << 8);
            user.actions.push_back({time, std::string(line.substr(3)), line.size() == 3});
        } else if (user.answers.size() < kMaxAnswers) {
            user.answers.emplace_back(line);
        }
    }
    return user;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kirune::fuzz::SharedGlyphs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const auto script = std::make_shared<const ScriptLineList>(SplitScriptLines(data));
    User user = ReadUser(data);

    const CodePage codePage = user.singleByte ? CodePage::SingleByte : CodePage::Japanese932;
    bool outOfTime = false;
    {
        fuzz::Player player(script, codePage);
        TForm1& form = *player.Form1;
        HeadlessBackend& backend = player.Backend;
        fuzz::CheckNoErrorBox(backend);

        std::uint64_t ticks = 0;
        const auto tick = form.Timer1.OnTimer;
        form.Timer1.OnTimer = [&](TObject* sender) {
            if (++ticks > kMaxTicks) {
                player.Application.Terminate();
                return;
            }
            tick(sender);
        };
        backend.OnPresent = [&] {
            if (backend.Elapsed() > kBudgetMs) throw OutOfTime{};
        };
        backend.OnRest = [&] {
            if (user.answers.empty() || !form.Edit1.Visible()) return false;
            backend.TypeLineAt(backend.Elapsed(), user.answers.front());
            user.answers.pop_front();
            return true;
        };
        for (const User::Action& action : user.actions) {
            if (action.close) backend.CloseAt(action.time);
            else backend.TypeLineAt(action.time, action.text);
        }

        try {
            player.Application.Run();
        } catch (const OutOfTime&) {
            outOfTime = true;
        }

        // The budget bounds the run only: the checks below present the screen themselves, and a
        // run stopped by the tick limit may already be past the budget.
        backend.OnPresent = nullptr;
        fuzz::CheckNoErrorBox(backend);
        if (!outOfTime) {
            // However the run stopped, no print is left half done.
            fuzz::Check(form.PrintIdle, "the run stopped in the middle of a print");
            if (!form.Closed()) fuzz::CheckScreenAtRest(form, backend);
        }
    }
    return 0;
}
