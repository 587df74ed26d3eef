// The player's command line: one script path, --help, --version and --watch.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace kirune {
namespace {

TEST(CommandLineTest, TakesOneScriptPathHelpAndVersion)
{
    // The cases show these rules. "--" makes the next word a script even when it starts with "-",
    // and a lone "-" is a script. A word after --version is not taken as the script. A second
    // path, an unknown option or an empty word each set Error, while the first path is kept.
    struct Case {
        std::vector<std::string> arguments;
        const char* script;  // nullptr: none
        bool help;
        bool version;
        bool error;
    } const cases[] = {
        {{}, nullptr, false, false, false},
        {{"story.txt"}, "story.txt", false, false, false},
        {{"--", "-story.txt"}, "-story.txt", false, false, false},
        {{"-"}, "-", false, false, false},
        {{"--version", "x"}, nullptr, false, true, false},
        {{"a.txt", "--help"}, "a.txt", true, false, false},
        {{"-h"}, nullptr, true, false, false},
        {{"a.txt", "b.txt"}, "a.txt", false, false, true},
        {{"--scale"}, nullptr, false, false, true},
        {{""}, nullptr, false, false, true},
    };
    for (const Case& c : cases) {
        const PlayerCommand command = ParsePlayerCommand(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        // value_or("(none)") turns both sides into strings, so a missing or unexpected script
        // prints readably on failure.
        EXPECT_EQ(command.Script.value_or("(none)"), c.script != nullptr ? c.script : "(none)") << label;
        EXPECT_EQ(command.Help, c.help) << label;
        EXPECT_EQ(command.Version, c.version) << label;
        EXPECT_EQ(!command.Error.empty(), c.error) << label;
    }
    // The version text must match byte for byte, newlines included.
    EXPECT_EQ(PlayerVersion(), "kirune 0.01\nLicense: GPL-3.0-or-later\n");
}

TEST(CommandLineTest, WatchNeedsAScript)
{
    // Watch is expected to be set even when its use is an error: without a script, or together
    // with --text or --resume.
    const struct {
        std::vector<std::string> arguments;
        bool watch;
        bool error;
    } cases[] = {
        {{"--watch", "story.txt"}, true, false},
        {{"story.txt", "--watch"}, true, false},
        {{"--watch"}, true, true},
        {{"--", "--watch"}, false, false},  // a script of that name
        {{"--watch", "--speak", "story.txt"}, true, false},
        {{"--watch", "--text", "story.txt"}, true, true},  // the terminal plays a script once
        {{"--resume", "--watch", "story.txt"}, true, true},
    };
    for (const auto& c : cases) {
        const PlayerCommand command = ParsePlayerCommand(c.arguments);
        EXPECT_EQ(command.Watch, c.watch) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(!command.Error.empty(), c.error) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace kirune
