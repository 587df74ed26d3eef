// Script stepping: one line per tick, resting, ending, errors, and a tick inside a print.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

// Counts the ticks, and the times they come at, while running the real handler.
void CountTicks(Player& player, std::vector<std::uint32_t>& times)
{
    player.Form1->Timer1.OnTimer = [&player, &times](TObject* sender) {
        times.push_back(player.Now());
        player.Form1->Timer1Timer(sender);
    };
}

TEST(SteppingTest, LinesRunOneATickAndPrintsHoldTheNextLine)
{
    Player player;
    player.Create("!abc\n&x=1\n");
    std::vector<std::uint32_t> ticks;
    CountTicks(player, ticks);
    std::vector<std::uint32_t> presents;
    player.Backend.OnPresent = [&] { presents.push_back(player.Now()); };
    player.Run();
    // a at 10, b at 61, c at 112, its pause ends at 163 with the line break; the next line
    // runs at 173, and one more tick finds the end.
    EXPECT_EQ(presents, (std::vector<std::uint32_t>{0, 10, 61, 112, 163}));
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{10, 173, 183}));
    EXPECT_EQ(player.Form1->LineIndex, 2);
    EXPECT_EQ(player.Form1->Timer1.Interval(), 0u);
}

TEST(SteppingTest, AJumpRunsTheLineBehindItsTarget)
{
    Player player;
    player.Create("/last\n!skipped\nlast\n");
    std::vector<std::uint32_t> ticks;
    CountTicks(player, ticks);
    player.Run();
    // The jump sets LineIndex to 2, the tick adds one: the next tick finds the end.
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{10, 20}));
    EXPECT_EQ(player.Form1->LineIndex, 3);
    EXPECT_EQ(player.Screen.Text, "");
}

TEST(SteppingTest, AnInputAsTheLastLineGetsOneTickAfterEnter)
{
    Player player;
    player.Create("(name)");
    std::vector<std::uint32_t> ticks;
    CountTicks(player, ticks);
    player.Backend.TypeLineAt(1000, "Taro");
    player.Run();
    // Prompt at 10, its pause ends at 61; Enter at 1000 echoes 4 bytes (to 1204), breaks the
    // line and arms the timer.
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{10, 1214}));
    EXPECT_EQ(player.Form1->GetVariable("NAME"), "Taro");
    EXPECT_EQ(player.Screen.Text, "?Taro\n");
}

TEST(SteppingTest, ArmingAnArmedTimerDoesNotPostponeItsTick)
{
    Player player;
    player.Create("");
    std::vector<std::uint32_t> ticks;
    CountTicks(player, ticks);
    player.Backend.At(5, Event{EventKind::Expose, 0, 0, {}});
    player.Form1->OnPaint = [&](TObject*) { player.Form1->Timer1.SetInterval(10); };
    player.Run();
    EXPECT_EQ(ticks, std::vector<std::uint32_t>{10});
}

// Throws from inside a print, as a failing drawing surface would.
class FailingScreen : public ScreenListener {
public:
    void BytePrinted(char c) override
    {
        if (c == '!') throw Exception("drawing failed");
    }
};

TEST(SteppingTest, AnExceptionInALineIsShownAndTheRunRestsOnThatLine)
{
    Player player;
    player.Create("&a=1\n!bang!\n!after\n");
    FailingScreen failing;
    player.Form1->Listener = &failing;
    player.Run();
    ASSERT_EQ(player.Backend.Errors().size(), 1u);
    EXPECT_EQ(player.Backend.Errors()[0].Caption, "Kirune");
    EXPECT_EQ(player.Backend.Errors()[0].Message, "drawing failed.");
    EXPECT_EQ(player.Form1->LineIndex, 1);
    EXPECT_TRUE(player.Form1->PrintIdle);
    EXPECT_EQ(player.Form1->Timer1.Interval(), 0u);
    // The window still closes at once.
    player.Backend.CloseAt(player.Backend.Elapsed() + 1);
    player.Run();
    EXPECT_TRUE(player.Form1->Closed());
}

TEST(SteppingTest, EnterDuringAPrintEchoesThereAndTheNestedTickRunsTheSameLineAgain)
{
    // The conditional input opens the field and the run goes on. Enter comes in the pause after
    // "e" of "!abcdef": the echo prints inside that print and arms the timer, and the tick that
    // comes in the pause after "f" reads the same LineIndex, so "!abcdef" runs a second time
    // there. Both ticks then advance LineIndex, so "!skipped" is passed over.
    Player player;
    player.Create("?a=b (ans)\n!abcdef\n!skipped\n!end\n");
    player.Backend.TypeLineAt(300, "X");  // prompt at 10, then a at 71 ... e at 275, f at 326
    player.Run();
    EXPECT_EQ(player.Screen.Text, "?abcdeX\nfabcdef\n\nend\n");
    EXPECT_EQ(player.Form1->GetVariable("ans"), "X");
    EXPECT_EQ(player.Form1->LineIndex, 4);
}

TEST(SteppingTest, OnceATickRunsInsideAPrintLaterTicksKeepComingThere)
{
    // Enter early in a long print: after the nested tick's line, the timer stays armed, so the
    // following lines run one by one inside the pauses of the outer print.
    Player player;
    player.Create("?a=b (ans)\n!abcdef\n!skipped\n!end\n");
    player.Backend.TypeLineAt(100, "X");
    player.Run();
    EXPECT_EQ(player.Screen.Text, "?aX\nbabcdef\ncskipped\ndend\nef\n");
    EXPECT_EQ(player.Form1->LineIndex, 5);
}

}  // namespace
}  // namespace kirune
