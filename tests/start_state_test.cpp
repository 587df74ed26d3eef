// The state a run starts from: start-up, a restart and a dropped script all leave the same.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

const std::string kScript = "!one\n#b\n!two\n";

// Everything of the player that a run can change, and where a jump to a label of the script
// lands from there (so that labels of an earlier script cannot linger).
struct StartState {
    TBitmap Screen;
    std::int32_t CursorCol, CursorRow;
    bool TrailPending, PrintIdle, CloseRequested;
    TStringList VarNames, VarValues;
    std::ptrdiff_t FoundVariable;
    ScriptLineList ScriptLines;
    std::int32_t LineIndex;
    std::string InputText, InputVarName;
    std::string FieldText;
    bool FieldVisible;
    TRect FieldBounds;
    std::uint32_t Interval;
    std::string Title, Caption;
    std::int32_t JumpLandsAt;

    bool operator==(const StartState&) const = default;
};

StartState StateOf(Player& player)
{
    TForm1& form = *player.Form1;
    StartState state{*form.ScreenBitmap, form.CursorCol, form.CursorRow, form.TrailPending, form.PrintIdle, form.CloseRequested,
                     *form.VarNames, *form.VarValues, form.FindVariable("v"), *form.ScriptLines, form.LineIndex, form.InputText,
                     form.InputVarName, form.Edit1.Text(), form.Edit1.Visible(), form.Edit1.BoundsRect(), form.Timer1.Interval(),
                     player.Application.Title, player.Backend.Caption(), 0};
    form.RunLine("/#B");
    state.JumpLandsAt = form.LineIndex;
    return state;
}

// Changes all that a run can change, labels found by a jump included.
void Disturb(TForm1& form)
{
    for (const char* line : {"&v=1", "$GAMENAME \"T\"", "!x", "/#b", "/!one", "(w)"}) form.RunLine(line);
    form.Edit1.SetText("typed");
    form.TrailPending = true;
    form.CloseRequested = true;
    form.LineIndex = 5;
}

TEST(StartStateTest, StartUpRestartAndADroppedScriptLeaveTheSameState)
{
    Player started;
    started.Create(kScript);
    const StartState atStart = StateOf(started);
    EXPECT_EQ(atStart.VarNames, TStringList{});
    EXPECT_EQ(atStart.LineIndex, 0);
    EXPECT_EQ(atStart.Interval, 10u);
    EXPECT_EQ(atStart.JumpLandsAt, 1);

    Player restarted;
    restarted.Create(kScript);
    Disturb(*restarted.Form1);
    restarted.Form1->Restart();
    EXPECT_TRUE(StateOf(restarted) == atStart);

    // Dropped on the built-in banner script, whose run and labels go with it.
    Player dropped;
    const std::string path = dropped.Dir.Write("drop.txt", kScript).string();
    dropped.CreateWithoutScript();
    Disturb(*dropped.Form1);
    dropped.Form1->FormDropFile(dropped.Form1, path);
    EXPECT_TRUE(StateOf(dropped) == atStart);
}

}  // namespace
}  // namespace kirune
