// Live reload: a changed script file is played again with the answers given so far, up to the
// first prompt where they no longer fit, and the window goes on from there.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>

#include "shell/live_reload.h"
#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

// The picture of a fresh player of `script` given `answers`, at its rest.
TBitmap PictureOf(const std::string& script, const std::vector<std::string>& answers)
{
    Player player;
    player.Create(script);
    player.Answer(answers);
    player.Run();
    return player.Backend.Composite();
}

TEST(LiveReloadTest, ReplaysUpToWhereTheAnswersNoLongerFit)
{
    const std::string before = "!Name?\n(name)\n!Age?\n(age)\n!Hello %name%, %age%.\n";
    const struct {
        const char* name;
        std::string after;
        std::uint32_t changeAt;             // virtual ms: 30 is during the first print, 60000 after the run
        std::vector<std::string> typed;     // all answers typed, before the change and after it
        std::vector<std::string> expected;  // the answers a fresh run of the new script needs for the same picture
        std::string notice;
    } cases[] = {
        {"a changed greeting", "!Name?\n(name)\n!Age?\n(age)\n!Hi %name% (%age%)!\n", 60000, {"Taro", "40"}, {"Taro", "40"}, "replayed 2 of 2 answers; playing on live"},
        {"prompts in another order", "!Age?\n(age)\n!Name?\n(name)\n!%name%/%age%\n", 60000, {"Taro", "40", "41", "Jiro"}, {"41", "Jiro"},
         "replayed 0 of 2 answers; the prompt for \"name\" no longer comes next (\"age\" does)"},
        {"the second prompt gone", "!Name?\n(name)\n!Bye %name%.\n", 60000, {"Taro", "40"}, {"Taro"}, "replayed 1 of 2 answers; the script no longer reaches the prompt for \"age\""},
        {"a change during a print", "!Who?\n(name)\n!Old?\n(age)\n!%name%:%age%\n", 30, {"Taro", "40"}, {"Taro", "40"}, "replayed 0 of 0 answers; playing on live"},
    };
    for (const auto& c : cases) {
        Player player;
        player.Create(before);
        const std::string path = (player.Dir.Path() / "story.txt").string();
        std::vector<std::string> notices;
        LiveReload reload(*player.Form1, path, [&](const std::string& notice) { notices.push_back(notice); });
        player.Form1->OnFileChanged = [&](TObject*, const std::string&) { reload.FileChanged(); };
        ASSERT_TRUE(player.Backend.WatchFile(path));
        // The file is written just before the change is reported: during a print at the present
        // before it, or at the rest after the run.
        player.Backend.FileChangedAt(c.changeAt);
        player.Answer(c.typed);
        bool fileWritten = false;
        player.Backend.OnPresent = [&] {
            if (!fileWritten && player.Backend.Elapsed() + 1 >= c.changeAt) {
                std::ofstream(path, std::ios::binary) << c.after;
                fileWritten = true;
            }
        };
        player.Backend.OnRest = [&, inner = player.Backend.OnRest] {
            if (inner && inner()) return true;
            if (!fileWritten) {
                std::ofstream(path, std::ios::binary) << c.after;
                fileWritten = true;
            }
            return false;
        };
        player.Run();
        ASSERT_EQ(notices.size(), 1u) << c.name;
        EXPECT_NE(notices[0].find(c.notice), std::string::npos) << c.name << ": " << notices[0];

        EXPECT_TRUE(player.Backend.Composite() == PictureOf(c.after, c.expected)) << c.name << ":\n" << player.CellMap(player.Backend.Composite());
        EXPECT_EQ(player.Form1->Caption(), std::string(kCaption)) << c.name;
    }
}

TEST(LiveReloadTest, AnUnchangedFileIsNotPlayedAgain)
{
    Player player;
    player.Create("!one\n(a)\n");
    const std::string path = (player.Dir.Path() / "story.txt").string();
    std::vector<std::string> notices;
    LiveReload reload(*player.Form1, path, [&](const std::string& notice) { notices.push_back(notice); });
    player.Form1->OnFileChanged = [&](TObject*, const std::string&) { reload.FileChanged(); };
    player.Backend.WatchFile(path);
    player.Backend.FileChangedAt(5000);
    player.Answer({"x"});
    player.Run();
    EXPECT_TRUE(notices.empty());
    ASSERT_EQ(reload.Answers().size(), 1u);
    EXPECT_EQ(reload.Answers()[0].Variable, "a");
    EXPECT_EQ(reload.Answers()[0].Text, "x");
}

}  // namespace
}  // namespace kirune
