// Scripts at the edges of size and content: a huge line, a huge variable store, a huge print, a
// script made of jumps, a script that is one NUL byte, and every byte as a line's first byte.
// Each must run to its end without a crash or an error box and still do exactly what it says.
// How the time grows with size is measured by bench/stress.py, not here.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "support/headless_fixture.h"
#include "text/text.h"

namespace kirune {
namespace {

using testing::Player;

// Runs lines through the real handler and counts the ticks that found a line to run.
void CountLines(Player& player, std::uint64_t& lines)
{
    player.Form1->Timer1.OnTimer = [&player, &lines](TObject* sender) {
        TForm1& form = *player.Form1;
        if (!form.Closed() && form.LineIndex >= 0 && static_cast<std::size_t>(form.LineIndex) < form.ScriptLines->size()) ++lines;
        form.Timer1Timer(sender);
    };
}

void ExpectCleanEnd(const Player& player)
{
    EXPECT_TRUE(player.Backend.Errors().empty());
    EXPECT_TRUE(player.Form1->PrintIdle);
    EXPECT_GE(player.Form1->CursorCol, 0);
    EXPECT_LT(player.Form1->CursorCol, kGridColumns);
    EXPECT_GE(player.Form1->CursorRow, 0);
    EXPECT_LT(player.Form1->CursorRow, kGridRows);
}

TEST(StressTest, AHundredMegabyteLineIsOneCommand)
{
    // Single and double bytes, "=" and "%" inside: the value is taken whole, as it stands.
    std::string value;
    value.reserve(100'000'000);
    const std::string piece = "abc=%x%\x82\xa0 ";
    while (value.size() + piece.size() <= 100'000'000 - 6) value += piece;
    value += "end";
    Player player;
    player.Create("&big=" + value);
    std::uint64_t lines = 0;
    CountLines(player, lines);
    player.Run();
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(player.Form1->ScriptLines->size(), 1u);
    EXPECT_TRUE(player.Form1->GetVariable("BIG") == value);
    EXPECT_EQ(player.Screen.Text, "");
    ExpectCleanEnd(player);
}

TEST(StressTest, AMillionVariables)
{
    std::string script;
    for (int i = 0; i < 1'000'000; ++i) script += "&v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    script += "&V500000=again\n!%v0%|%V999999%|%v500000%|%v1000000%|\n";
    Player player;
    player.Create(script);
    std::uint64_t lines = 0;
    CountLines(player, lines);
    player.Run();
    EXPECT_EQ(lines, 1'000'002u);
    EXPECT_EQ(player.Screen.Text, "0|999999|again||\n");
    EXPECT_EQ(player.Form1->VarNames->size(), 1'000'000u);
    EXPECT_EQ(player.Form1->FindVariable("v999999"), 999'999);
    ExpectCleanEnd(player);
}

TEST(StressTest, AMillionBytePrintOnTheVirtualClock)
{
    // Single bytes, whole double-byte characters (some reaching column 63) and half-width kana,
    // so the print wraps 16,000-odd times and scrolls all along.
    std::string text;
    const std::string piece = "Hello, \x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd \xb1\xb2!";
    while (text.size() + piece.size() <= 1'000'000) text += piece;
    text.append(1'000'000 - text.size(), 'z');
    Player player;
    player.Create("!" + text + "\n!end\n");
    player.Run();
    EXPECT_EQ(player.Screen.Text.substr(player.Screen.Text.size() - 5), "\nend\n");
    std::string printed = player.Screen.Text;
    printed.erase(std::remove(printed.begin(), printed.end(), '\n'), printed.end());
    EXPECT_TRUE(printed == text + "end");
    // A pause of 51 ms a byte; two lines, each run 10 ms after the previous one is done.
    EXPECT_EQ(player.Now(), 10u + 1'000'000u * 51 + 10 + 3 * 51 + 10);
    ExpectCleanEnd(player);
}

TEST(StressTest, TenThousandLinesThatAllJump)
{
    // Label k is "#Lk"; behind it the jump to label k + 1. The blocks stand in a shuffled order,
    // so every jump lands somewhere else in the script; only a run that takes each of them in
    // turn reaches "!end" in exactly 10,001 lines.
    constexpr int kJumps = 10'000;
    std::vector<int> order(kJumps);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::string script = "/#L0\n";
    for (const int k : order) script += "#L" + std::to_string(k) + "\n/#l" + std::to_string(k + 1) + "\n!wrong\n";
    script += "#L" + std::to_string(kJumps) + "\n!end\n";
    Player player;
    player.Create(script);
    std::uint64_t lines = 0;
    CountLines(player, lines);
    player.Run();
    EXPECT_EQ(player.Screen.Text, "end\n");
    EXPECT_EQ(lines, kJumps + 2u);
    ExpectCleanEnd(player);
}

TEST(StressTest, TenThousandJumpsInALoopRunUntilTheWindowCloses)
{
    // 9,999 jumps to a label that no line matches, each going on with the next line, then one
    // back to the first "#top" (the second one is never a target): a loop of 10,000 jumps that
    // never ends by itself, and the close button still ends it.
    std::string script = "#top\n";
    for (int i = 0; i < 9'999; ++i) script += "/#nowhere\n";
    script += "/#TOP\n#top\n!never\n";
    Player player;
    player.Create(script);
    std::uint64_t lines = 0;
    CountLines(player, lines);
    // Between the ticks at 200,000 and 200,010.
    player.Backend.CloseAt(200'005);
    player.Run();
    EXPECT_TRUE(player.Form1->Closed());
    EXPECT_EQ(lines, 20'000u);
    EXPECT_EQ(player.Screen.Text, "");
    EXPECT_TRUE(player.Backend.Errors().empty());
}

TEST(StressTest, AScriptThatIsOneNulByteHasNoLines)
{
    Player player;
    player.Create(std::string(1, '\0'));
    player.Run();
    EXPECT_TRUE(player.Form1->ScriptLines->empty());
    // Not the banner: the file exists, it is only empty.
    EXPECT_EQ(player.Screen.Text, "");
    EXPECT_EQ(player.Form1->LineIndex, 0);
    ExpectCleanEnd(player);
}

TEST(StressTest, EveryByteAsTheFirstByteOfALine)
{
    // The line is that byte then "x"; the next line prints "next" if the run gets there.
    const auto expected = [](unsigned char b) -> std::string {
        if (b == 0) return "";                   // the script ends before its first line
        if (b == '\n' || b == '\r') return "";  // an empty line, then the line "x", which rests
        if (IsLeadByte(b, CodePage::Japanese932)) return "next\n";      // skipped like a comment
        switch (b) {
        case '!': return "x\nnext\n";
        case '(': return "?in\nnext\n";
        case '&':  // sets the empty name to "&x"
        case '/':  // no line "x": the run goes on
        case '#':
            return "next\n";
        default:
            return "";  // blanks are trimmed away and "x" rests, as do "?x", "$x" and the rest
        }
    };
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        Player player;
        player.Answer({"in"});
        player.Create(std::string(1, static_cast<char>(byte)) + "x\n!next\n");
        player.Run();
        EXPECT_EQ(player.Screen.Text, expected(byte)) << "first byte " << b;
        ExpectCleanEnd(player);
    }
}

}  // namespace
}  // namespace kirune
