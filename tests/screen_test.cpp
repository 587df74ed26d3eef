// The character grid and paced printing, checked pixel by pixel on the headless backend.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "screen/centring.h"
#include "support/headless_fixture.h"
#include "text/text.h"

namespace kirune {
namespace {

using testing::CellIsBlack;
using testing::CellIsWhite;
using testing::Player;
using testing::WhitePixels;

TRect CellRect(int column, int row)
{
    // Cells are half-open rectangles. With the 10 by 20 pixel cells that CellShows reads,
    // CellRect(5, 3) covers x 50 to 59 and y 60 to 79, and Right and Bottom are the first pixels
    // outside.
    return {column * kCellWidth, row * kCellHeight, (column + 1) * kCellWidth, (row + 1) * kCellHeight};
}

// A player with an idle script, ready for calling the grid routines directly.
class GridTest : public ::testing::Test {
protected:
    // An empty script gives a player whose form exists but runs no line, so the tests drive
    // NewLine, ClearScreen and PrintText by hand.
    void SetUp() override { player.Create(""); }
    TForm1& Form() { return *player.Form1; }
    TBitmap& Screen() { return *player.Form1->ScreenBitmap; }
    // Paints a distinct pattern in every cell so that moves of pixels show.
    void FillPattern()
    {
        for (int row = 0; row < kGridRows; ++row) {
            for (int column = 0; column < kGridColumns; ++column) {
                // Each mark starts at its cell's corner and is 1 + row % 9 wide and 1 + column %
                // 19 high, so it never fills or leaves its cell. For column 3, row 2 it is {30,
                // 40, 33, 44}: 3 pixels wide and 4 high.
                Screen().Fill({column * 10, row * 20, column * 10 + 1 + (row % 9), row * 20 + 1 + (column % 19)}, clWhite);
            }
        }
    }

    Player player;
};

// The pixels the routine under test may change are `allowed`; every other pixel must keep its colour.
void ExpectUnchangedOutside(const TBitmap& before, const TBitmap& after, const std::vector<TRect>& allowed)
{
    // Counts every stray pixel into one number, so a wide unwanted change gives one failure
    // instead of thousands.
    int changed = 0;
    for (int y = 0; y < before.Height(); ++y) {
        for (int x = 0; x < before.Width(); ++x) {
            bool inside = false;
            // The same half-open test as CellRect: a pixel on Right or Bottom lies outside.
            for (const TRect& r : allowed) inside = inside || (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom);
            if (!inside && before.Pixel(x, y) != after.Pixel(x, y)) ++changed;
        }
    }
    EXPECT_EQ(changed, 0);
}

TEST_F(GridTest, NewLineMovesTheBlockAndPresentsAtOnce)
{
    FillPattern();
    Form().CursorCol = 5;
    Form().CursorRow = 3;
    // A copy, taken before the call, so it can be compared with the surface afterwards.
    const TBitmap before = Screen();
    Form().NewLine();
    EXPECT_EQ(Form().CursorCol, 0);
    EXPECT_EQ(Form().CursorRow, 4);
    EXPECT_TRUE(CellIsBlack(Screen(), 5, 3));
    EXPECT_TRUE(CellIsWhite(Screen(), 0, 4));
    // The pattern had put white pixels in the bottom row, and after the break none are left there.
    EXPECT_EQ(WhitePixels(Screen(), {0, 460, 640, 480}), 0);
    ExpectUnchangedOutside(before, Screen(), {CellRect(5, 3), CellRect(0, 4), {0, 460, 640, 480}});
    // The picture on the backend already equals the surface, with no paint needed, so NewLine
    // presents by itself.
    EXPECT_EQ(*player.Backend.Picture(), Screen());
}

TEST_F(GridTest, NewLineOnTheBottomRowScrollsEverythingUpOneRow)
{
    FillPattern();
    Form().CursorCol = 7;
    Form().CursorRow = 23;
    TBitmap before = Screen();
    // The expected picture takes out the block first, because the scroll moves the surface as it
    // is once the block has left.
    before.Fill(CellRect(7, 23), clBlack);  // the block leaves its cell before the scroll
    Form().NewLine();
    EXPECT_EQ(Form().CursorRow, 23);
    EXPECT_EQ(Form().CursorCol, 0);
    int moved = 0;
    // Every pixel of rows 0 to 22 must equal the pixel 20 lines lower before the call, so 640 *
    // 460 = 294400 matches are needed.
    for (int y = 0; y < 460; ++y) {
        for (int x = 0; x < 640; ++x) moved += Screen().Pixel(x, y) == before.Pixel(x, y + 20);
    }
    EXPECT_EQ(moved, 640 * 460);
    // 200 white pixels are exactly one 10 by 20 cell: the new block at (0, 23) and nothing else.
    EXPECT_EQ(WhitePixels(Screen(), {0, 460, 640, 480}), 200);
    EXPECT_TRUE(CellIsWhite(Screen(), 0, 23));
}

TEST_F(GridTest, ThirtyLineBreaksLeaveOnlyTheBlockOnTheBottomRow)
{
    // From row 0, 23 breaks reach the bottom row and the other 7 scroll, so every earlier block
    // has moved off or been blacked.
    for (int i = 0; i < 30; ++i) Form().NewLine();
    EXPECT_EQ(Form().CursorRow, 23);
    EXPECT_EQ(WhitePixels(Screen(), {0, 0, 640, 480}), 200);
    EXPECT_TRUE(CellIsWhite(Screen(), 0, 23));
}

TEST_F(GridTest, NewLineFromColumn64ChangesNothingOnItsRow)
{
    FillPattern();
    // Column 64 is one past the last cell (0 to 63). The allowed areas name no cell of row 10, so
    // the block there blacks out nothing.
    Form().CursorCol = 64;
    Form().CursorRow = 10;
    const TBitmap before = Screen();
    Form().NewLine();
    EXPECT_EQ(Form().CursorRow, 11);
    ExpectUnchangedOutside(before, Screen(), {CellRect(0, 11), {0, 460, 640, 480}});
}

TEST_F(GridTest, ClearScreenDoesNotPresent)
{
    // Painting first and then presenting the pattern records a picture and a present count that
    // ClearScreen must leave alone.
    Form().FormPaint(&Form());
    FillPattern();
    Form().PresentScreen();
    const TBitmap shown = *player.Backend.Picture();
    const int presents = player.Backend.PresentCount();
    Form().CursorCol = 9;
    Form().ClearScreen();
    EXPECT_EQ(WhitePixels(Screen(), {0, 0, 640, 480}), 200);
    EXPECT_TRUE(CellIsWhite(Screen(), 0, 0));
    EXPECT_EQ(Form().CursorCol, 0);
    EXPECT_EQ(player.Backend.PresentCount(), presents);
    EXPECT_EQ(*player.Backend.Picture(), shown);
}

TEST(CentringTest, HalfwayValuesGoToTheEvenNeighbour)
{
    struct Case {
        int box;
        int extent;
        int offset;
    } const cases[] = {{10, 7, 2}, {10, 5, 2}, {10, 9, 0}, {10, 11, 0}, {20, 15, 2}, {20, 13, 4}, {10, 8, 1}, {20, 16, 2}, {10, 13, -2}, {10, 10, 0}};
    for (const auto& c : cases) EXPECT_EQ(CentredOffset(c.box, c.extent), c.offset) << c.box << ' ' << c.extent;
}

// The picture a character leaves: its rendering in a box, as RenderGlyph makes it.
TBitmap Rendering(const std::string& text, int boxWidth, CodePage codePage = CodePage::Japanese932)
{
    // The box is always 20 by 20. A single-byte character centred in a box 10 wide uses only its
    // left half.
    TBitmap glyph(20, 20);
    TCanvas& canvas = glyph.Canvas();
    canvas.Brush.Color = clBlack;
    canvas.Font.Color = clWhite;
    canvas.Font.Charset = codePage;
    const TSize extent = canvas.TextExtent(text);
    canvas.TextOutAt(CentredOffset(boxWidth, extent.cx), CentredOffset(20, extent.cy), text);
    return glyph;
}

// True when the cell of the screen shows the given 10-pixel-wide half of a rendering.
bool CellShows(const TBitmap& screen, int column, int row, const TBitmap& glyph, int half)
{
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Half 0 compares the glyph's columns 0 to 9 and half 1 compares columns 10 to 19 with
            // the cell's 10 columns.
            if (screen.Pixel(column * 10 + x, row * 20 + y) != glyph.Pixel(half * 10 + x, y)) return false;
        }
    }
    return true;
}

class PrintTest : public GridTest {};

TEST_F(PrintTest, EachByteTakesACellThenTheBlockMovesOnAndThePicturePausesFor51Ms)
{
    std::vector<std::pair<std::uint32_t, TBitmap>> shown;
    // Each present records the tick and a copy of the picture, so the test sees the screen as it
    // was shown, not as it ends.
    player.Backend.OnPresent = [&] { shown.emplace_back(player.Now(), *player.Backend.Picture()); };
    const std::uint32_t start = player.Now();
    Form().PrintText("AB");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, start);
    EXPECT_EQ(shown[1].first, start + 51);
    // Each byte is presented at once and then paused for 51 ms, so two bytes end 102 ms after the
    // start.
    EXPECT_EQ(player.Now(), start + 102);
    EXPECT_TRUE(CellShows(shown[0].second, 0, 0, Rendering("A", 10), 0));
    // The block has already moved to cell 1 when "A" is first shown.
    EXPECT_TRUE(CellIsWhite(shown[0].second, 1, 0));
    EXPECT_TRUE(CellShows(Screen(), 0, 0, Rendering("A", 10), 0));
    EXPECT_TRUE(CellShows(Screen(), 1, 0, Rendering("B", 10), 0));
    EXPECT_TRUE(CellIsWhite(Screen(), 2, 0));
    EXPECT_EQ(Form().CursorCol, 2);
    EXPECT_EQ(player.Screen.Text, "AB");
}

TEST_F(PrintTest, ByteNPlusOneAppearsExactly51NMsAfterTheFirstAndAnEmptyTextTakesNoTime)
{
    std::vector<std::uint32_t> times;
    player.Backend.OnPresent = [&] { times.push_back(player.Now()); };
    Form().PrintText("");
    EXPECT_TRUE(times.empty());
    // Nothing is presented and the clock stays at the player's starting tick of 0.
    EXPECT_EQ(player.Now(), 0u);
    Form().PrintText("0123456789");
    ASSERT_EQ(times.size(), 10u);
    // Byte n + 1 is presented 51 * n ms after the first; the tenth is at 459 ms.
    for (std::size_t n = 0; n < times.size(); ++n) EXPECT_EQ(times[n] - times[0], 51 * n);
}

TEST_F(PrintTest, ARowOf64BytesWrapsToTheNextRow)
{
    Form().CursorRow = 5;
    // The 64 bytes fill columns 0 to 63 of row 5, and the last one wraps the cursor onto row 6.
    Form().PrintText(std::string(64, 'x'));
    EXPECT_EQ(Form().CursorCol, 0);
    EXPECT_EQ(Form().CursorRow, 6);
    EXPECT_TRUE(CellShows(Screen(), 63, 5, Rendering("x", 10), 0));
    EXPECT_TRUE(CellIsWhite(Screen(), 0, 6));
    Form().PrintText("y");
    EXPECT_TRUE(CellShows(Screen(), 0, 6, Rendering("y", 10), 0));
    // The wrap reaches the listener as a "\n" between the two prints.
    EXPECT_EQ(player.Screen.Text, std::string(64, 'x') + "\ny");
}

TEST_F(PrintTest, ADoubleByteCharacterIsDrawnInTwoHalvesOnOneRow)
{
    const std::string a = "\x82\xa0";  // あ
    const TBitmap rendering = Rendering(a, 20);
    // From column 62 the two halves just fit in columns 62 and 63, and then the row is full and
    // wraps.
    Form().CursorCol = 62;
    Form().PrintText(a);
    EXPECT_TRUE(CellShows(Screen(), 62, 0, rendering, 0));
    EXPECT_TRUE(CellShows(Screen(), 63, 0, rendering, 1));
    EXPECT_EQ(Form().CursorCol, 0);
    EXPECT_EQ(Form().CursorRow, 1);

    // From column 63 only one cell is left. The block there is blacked, the row wraps, and the
    // whole character goes to row 2. The listener therefore sees a second "\n".
    Form().CursorCol = 63;
    Form().PrintText(a);
    EXPECT_TRUE(CellIsBlack(Screen(), 63, 1));
    EXPECT_TRUE(CellShows(Screen(), 0, 2, rendering, 0));
    EXPECT_TRUE(CellShows(Screen(), 1, 2, rendering, 1));
    EXPECT_TRUE(CellIsWhite(Screen(), 2, 2));
    EXPECT_EQ(player.Screen.Text, a + "\n\n" + a);
}

TEST_F(PrintTest, AByteAfterALoneLeadByteIsDrawnAsItsRightHalf)
{
    // A lead byte with nothing after it is held as pending. The first byte of the next print
    // completes the pair: the lead byte's 20-wide rendering fills cells 0 and 1, and "Y" goes to
    // cell 2.
    Form().PrintText("\x82");
    EXPECT_TRUE(Form().TrailPending);
    Form().PrintText("XY");
    EXPECT_FALSE(Form().TrailPending);
    const TBitmap lone = Rendering("\x82", 20);
    EXPECT_TRUE(CellShows(Screen(), 0, 0, lone, 0));
    EXPECT_TRUE(CellShows(Screen(), 1, 0, lone, 1));
    EXPECT_TRUE(CellShows(Screen(), 2, 0, Rendering("Y", 10), 0));
}

TEST_F(PrintTest, OnASingleByteCodePageEveryByteTakesOneCell)
{
    // A player of its own, because the code page must be set before Create.
    Player singleByte;
    singleByte.Application.TextCodePage = CodePage::SingleByte;
    singleByte.Create("");
    TForm1& form = *singleByte.Form1;
    form.PrintText("\x82\xa0");
    // Two bytes take two cells and leave no trail byte pending.
    EXPECT_EQ(form.CursorCol, 2);
    EXPECT_FALSE(form.TrailPending);
    const TBitmap first = Rendering("\x82", 10, CodePage::SingleByte);
    const TBitmap second = Rendering("\xa0", 10, CodePage::SingleByte);
    EXPECT_TRUE(CellShows(*form.ScreenBitmap, 0, 0, first, 0));
    EXPECT_TRUE(CellShows(*form.ScreenBitmap, 1, 0, second, 0));
}

TEST_F(PrintTest, RepaintsAndClosesAreHandledDuringAPrint)
{
    // Both the repaint at 30 ms and the close at 40 ms fall inside the pause after "a", which
    // lasts from 0 to 51 ms.
    player.Backend.At(30, Event{EventKind::Expose, 0, 0, {}});
    player.Backend.CloseAt(40);
    std::vector<bool> idleDuringPaint;
    Form().OnPaint = [&](TObject* sender) {
        idleDuringPaint.push_back(Form().PrintIdle);
        Form().FormPaint(sender);
    };
    Form().PrintText("abc");
    EXPECT_EQ(idleDuringPaint, std::vector<bool>{false});
    // The close is recorded but not carried out, so the print finishes and the form stays open.
    EXPECT_TRUE(Form().CloseRequested);
    EXPECT_FALSE(Form().Closed());
    EXPECT_TRUE(Form().PrintIdle);
    EXPECT_EQ(player.Screen.Text, "abc");
}

TEST_F(PrintTest, APrintInsideAPrintResumesWhereTheInnerOneLeftTheCursor)
{
    bool nested = false;
    std::vector<bool> idleAfterInner;
    Form().OnPaint = [&](TObject*) {
        if (nested) return;
        nested = true;
        Form().PrintText("12");
        idleAfterInner.push_back(Form().PrintIdle);
    };
    // The inner print of "12" takes columns 1 and 2, and the outer print resumes with "b" in
    // column 3.
    player.Backend.At(10, Event{EventKind::Expose, 0, 0, {}});  // during the pause after "a"
    Form().PrintText("ab");
    EXPECT_EQ(player.Screen.Text, "a12b");
    // After the inner print the form is still busy, because the outer print has not ended.
    EXPECT_EQ(idleAfterInner, std::vector<bool>{false});
    EXPECT_TRUE(Form().PrintIdle);
    EXPECT_TRUE(CellShows(Screen(), 3, 0, Rendering("b", 10), 0));
}

TEST(DelayTest, APauseAcrossTheWrapOfTheTickCounterEnds)
{
    Player player(0xFFFFFFF0u);
    player.Create("");
    player.Form1->Delay(50);
    // The sum wraps in unsigned 32-bit arithmetic: 0xFFFFFFF0 + 51 is 35, and the pause still ends
    // there.
    EXPECT_EQ(player.Now(), 0xFFFFFFF0u + 51);
}

}  // namespace
}  // namespace kirune
