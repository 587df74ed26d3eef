// Line input: the prompt, the field behind it, and Enter completing it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::CellIsWhite;
using testing::Player;

// Each test gets a fresh Player created with an empty script, and Form() reaches that player's
// form; InputAt sets the cursor and runs "(v)", which opens the field for variable v.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { player.Create(""); }
    TForm1& Form() { return *player.Form1; }
    // Runs the input command with the cursor at (column, row).
    void InputAt(int column, int row)
    {
        Form().CursorCol = column;
        Form().CursorRow = row;
        Form().RunLine("(v)");
    }
    Player player;
};

TEST_F(InputTest, TheFieldOpensBehindThePromptAndReachesTheCorner)
{
    // Worked case (10, 5): the prompt takes cell 10, so the cursor ends at 11, and the field
    // starts at x 110 and y 100 (ten dots per column, twenty per row) and always stretches to 640,
    // 480.
    struct Case {
        int column;
        int row;
        int promptColumn;
        int promptRow;
        TRect field;
    } const cases[] = {
        {10, 5, 10, 5, {110, 100, 640, 480}},
        {63, 5, 0, 6, {10, 120, 640, 480}},    // a line break first
        {63, 23, 0, 23, {10, 460, 640, 480}},  // the line break scrolls
        {62, 7, 62, 7, {630, 140, 640, 480}},  // one cell wide
        {0, 0, 0, 0, {10, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        InputAt(c.column, c.row);
        EXPECT_EQ(Form().Edit1.BoundsRect(), c.field) << c.column << ',' << c.row;
        EXPECT_TRUE(Form().Edit1.Visible());
        EXPECT_TRUE(Form().Edit1.Focused());
        EXPECT_EQ(Form().CursorCol, c.promptColumn + 1);
        EXPECT_EQ(Form().CursorRow, c.promptRow);
        EXPECT_EQ(Form().InputVarName, "v");
        EXPECT_EQ(Form().Timer1.Interval(), 0u);
    }
}

TEST_F(InputTest, EnterStoresTheTextBeforeTheEchoAndParksTheField)
{
    InputAt(10, 5);
    Form().Edit1.InsertText("abc");
    std::string storedAtEcho;
    bool visibleAtEcho = true;
    // The hook records only the first present, which is the echo, to show the variable is stored
    // and the field hidden before the echo is drawn.
    player.Backend.OnPresent = [&] {
        if (storedAtEcho.empty()) {
            storedAtEcho = Form().GetVariable("v");
            visibleAtEcho = Form().Edit1.Visible();
        }
    };
    std::uint16_t key = kKeyReturn;
    const std::uint32_t start = player.Now();
    Form().Edit1KeyUp(&Form().Edit1, key, 0);
    EXPECT_EQ(storedAtEcho, "abc");
    EXPECT_FALSE(visibleAtEcho);
    // After Enter the field is parked just below the 480-dot screen instead of being shown.
    EXPECT_EQ(Form().Edit1.BoundsRect(), (TRect{0, 480, 640, 480 + 380}));
    EXPECT_EQ(Form().InputText, "abc");
    EXPECT_EQ(player.Screen.Text, "?abc\n");
    EXPECT_EQ(Form().CursorCol, 0);
    EXPECT_EQ(Form().CursorRow, 6);
    EXPECT_TRUE(CellIsWhite(*Form().ScreenBitmap, 0, 6));
    // The exact elapsed time on the player's clock is checked, along with Timer1 going back to 10.
    EXPECT_EQ(player.Now() - start, 153u);
    EXPECT_EQ(Form().Timer1.Interval(), 10u);
    EXPECT_EQ(key, kKeyReturn);
}

TEST_F(InputTest, OnlyTheReleaseOfEnterWithTheInputMethodOffCounts)
{
    // A release of 'A', and an Enter release while the input method is open, both leave the field
    // open; with it closed, Enter completes even with Shift, Ctrl and Alt held.
    InputAt(0, 0);
    Form().Edit1.InsertText("\x82\xa0");  // あ, composed and confirmed
    std::uint16_t key = 'A';
    Form().Edit1KeyUp(&Form().Edit1, key, 0);
    EXPECT_TRUE(Form().Edit1.Visible());
    player.Backend.ImeOpen = true;
    key = kKeyReturn;
    Form().Edit1KeyUp(&Form().Edit1, key, 0);
    EXPECT_TRUE(Form().Edit1.Visible());
    // FindVariable gives -1 while v has not been stored.
    EXPECT_EQ(Form().FindVariable("v"), -1);
    player.Backend.ImeOpen = false;
    Form().Edit1KeyUp(&Form().Edit1, key, ssShift | ssCtrl | ssAlt);
    EXPECT_FALSE(Form().Edit1.Visible());
    EXPECT_EQ(Form().GetVariable("v"), "\x82\xa0");
    // Enter again with the field hidden changes nothing.
    Form().Edit1KeyUp(&Form().Edit1, key, 0);
    EXPECT_EQ(player.Screen.Text, "?\x82\xa0\n");
}

TEST(InputScriptTest, ASecondInputWhileAConditionalFieldIsOpenTakesOverTheField)
{
    Player player;
    // The second input opens while the conditional field waits, so "lost" is discarded and "kept"
    // goes to second only; first stays unset and prints empty.
    player.Create("?a=b (first)\n(second)\n!%first%|%second%\n");
    player.Backend.At(100, Event{EventKind::TypeText, 0, 0, "lost"});
    player.Backend.TypeLineAt(1000, "kept");
    player.Run();
    EXPECT_EQ(player.Form1->FindVariable("first"), -1);
    EXPECT_EQ(player.Form1->GetVariable("second"), "kept");
    EXPECT_EQ(player.Screen.Text, "??kept\n|kept\n");
}

TEST(InputScriptTest, TheWindowClosesAtOnceWhileTheFieldWaits)
{
    Player player;
    player.Create("(name)\n");
    // Closing at 600 ends the run at once, with the half-typed text never stored.
    player.Backend.At(500, Event{EventKind::TypeText, 0, 0, "half"});
    player.Backend.CloseAt(600);
    player.Run();
    EXPECT_TRUE(player.Form1->Closed());
    EXPECT_EQ(player.Now(), 600u);
}

}  // namespace
}  // namespace kirune
