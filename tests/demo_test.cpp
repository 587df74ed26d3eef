// The demo scenario plays through both of its branches.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/encoding.h"
#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

// Reads the whole example script as raw bytes; binary mode keeps its line endings as they are, and
// a file that cannot be opened streams nothing, so the result is then empty.
std::string DemoScript()
{
    std::ifstream file(std::string(KIRUNE_SOURCE_DIR) + "/examples/demo.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(DemoTest, PlaysBothBranchesToTheBanner)
{
    // Each case gives the answers handed to the player in order, and a piece of text that only
    // that branch puts on the screen.
    struct Case {
        std::vector<std::string> answers;
        const char* mustShow;
    } const cases[] = {
        {{"Taro", "maybe", "yes", ""}, "1 ...\n2 ...\n3 ...\n"},
        {{"Taro", "no", ""}, "Another time, then."},
    };
    for (const auto& c : cases) {
        Player player;
        player.Answer(c.answers);
        player.Create(DemoScript());
        player.Run();
        // The screen text is kept in code page 932; converting it lets it be searched with UTF-8
        // literals.
        const std::string screen = Cp932ToUtf8(player.Screen.Text);
        EXPECT_NE(screen.find("Hello, Taro!"), std::string::npos) << screen;
        EXPECT_NE(screen.find(c.mustShow), std::string::npos) << screen;
        EXPECT_NE(screen.find("<CLS>"), std::string::npos);
        // The screen must end with the banner and one newline: the tail taken starts the banner's
        // length plus one byte from the end.
        EXPECT_EQ(screen.substr(screen.size() - std::string(BannerText).size() - 1), std::string(BannerText) + "\n");
        EXPECT_EQ(Cp932ToUtf8(player.Backend.Caption()), "Kirune デモ - Demo");
        // Every queued answer was used.
        EXPECT_TRUE(player.Inputs.empty());
        EXPECT_TRUE(player.Backend.Errors().empty());
    }
}

}  // namespace
}  // namespace kirune
