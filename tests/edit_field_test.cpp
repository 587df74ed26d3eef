// The edit field's own editing (the caret moves by whole characters of code page 932), its
// sideways scrolling, and its picture.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/headless/headless_backend.h"

namespace kirune {
namespace {

const std::string A = "\x82\xa0";   // あ
const std::string SO = "\x83\x5c";  // ソ, whose second byte is a backslash

// Each test gets a new backend, application, form and field; the members are built in this order,
// each from the one before.
class EditFieldTest : public ::testing::Test {
protected:
    HeadlessBackend backend;
    TApplication application{backend};
    TForm form{application};
    TEdit edit{form};
};

struct EditCase {
    const char* Name;
    std::string Start;  // set with SetText, so the caret starts at the end
    std::string Keys;   // H Home, E End, L Left, R Right, B Backspace, D Delete, other bytes typed
    std::string Text;
    // A byte offset into the text.
    std::size_t Caret;
};

// Letters other than H, E, L, R, B and D are typed one byte at a time, so double-byte characters
// come into a case through its Start text only.
void Apply(TEdit& edit, const std::string& keys)
{
    for (const char key : keys) {
        switch (key) {
        case 'H': edit.MoveHome(); break;
        case 'E': edit.MoveEnd(); break;
        case 'L': edit.MoveLeft(); break;
        case 'R': edit.MoveRight(); break;
        case 'B': edit.DeleteBackward(); break;
        case 'D': edit.DeleteForward(); break;
        default: edit.InsertText(std::string(1, key)); break;
        }
    }
}

// Offsets are in bytes: "a" plus あ is three bytes, so one Backspace leaves caret 1, and Home then
// Right twice over "a" あ "b" stops at 1 and then 3.
TEST_F(EditFieldTest, KeysEditAtTheCaretByWholeCharacters)
{
    const std::vector<EditCase> cases = {
        {"typing goes in at the caret", "ac", "Lb", "abc", 2},
        {"Home then typing prepends", "bc", "Ha", "abc", 1},
        {"End after Home", "abc", "HE", "abc", 3},
        {"Backspace takes a double-byte character whole", "a" + A, "B", "a", 1},
        {"Backspace takes a character whose trail byte is a backslash", "a" + SO, "B", "a", 1},
        {"Delete takes a double-byte character whole", A + "b", "HD", "b", 0},
        {"Left steps over a double-byte character", "a" + A + "b", "LL", "a" + A + "b", 1},
        {"Right steps over a double-byte character", "a" + A + "b", "HRR", "a" + A + "b", 3},
        {"Left over a backslash trail byte", SO + SO, "LL", SO + SO, 0},
        {"Backspace at the start does nothing", "ab", "HB", "ab", 0},
        {"Delete at the end does nothing", "ab", "D", "ab", 2},
        {"Left at the start and Right at the end stay", "ab", "RHL", "ab", 0},
        {"a lone lead byte at the end goes as one", "a\x82", "B", "a", 1},
    };
    for (const EditCase& c : cases) {
        // The one field serves every case; SetText resets the text and puts the caret at its end.
        SCOPED_TRACE(c.Name);
        edit.SetText(c.Start);
        Apply(edit, c.Keys);
        EXPECT_EQ(edit.Text(), c.Text);
        EXPECT_EQ(edit.CaretPos(), c.Caret);
    }
}

TEST_F(EditFieldTest, TheCompositionShowsAtTheCaretWithoutEnteringTheText)
{
    edit.SetText("ab");
    edit.MoveLeft();
    edit.SetComposition(A);
    EXPECT_EQ(edit.Text(), "ab");
    EXPECT_EQ(edit.Composition(), A);
    // The composition is shown at the caret but neither the text nor the caret offset changes.
    EXPECT_EQ(edit.CaretPos(), 1u);
    edit.SetText("");
    EXPECT_EQ(edit.Composition(), "") << "a new text ends the composition";
}

// The caret's pixel column inside the field, as DrawEditField shows it.
int CaretColumn(const TEdit& edit)
{
    // The field is drawn with and without its caret and the two pictures compared; only rows 0 to
    // 15, the text line, are scanned, so fields measured with this start at top 0, and -1 comes
    // back when nothing differs.
    TBitmap caret(640, 480);
    TBitmap plain(640, 480);
    DrawEditField(edit, caret, true);
    DrawEditField(edit, plain, false);
    int column = -1;
    for (int x = 0; x < 640; ++x) {
        for (int y = 0; y < 16; ++y) {
            if (caret.Pixel(x, y) != plain.Pixel(x, y)) {
                // Every differing pixel must lie in one column.
                EXPECT_TRUE(column == -1 || column == x) << "the caret is one column";
                column = x;
            }
        }
    }
    return column;
}

TEST_F(EditFieldTest, ScrollingKeepsTheCaretInsideTheField)
{
    edit.SetLeft(100);
    edit.SetTop(0);
    // The field covers columns 100 to 220, while the first step types 20 eight-pixel bytes, two
    // 16-pixel characters and two more bytes, 208 pixels, so the view has to scroll.
    edit.SetWidth(121);
    edit.SetHeight(20);
    edit.SetText("");
    struct Step {
        const char* Name;
        std::string Keys;
    };
    // The steps run in order on the same field, each starting from where the last one left it.
    const std::vector<Step> steps = {
        {"typing past the right edge", std::string(20, 'x') + A + A + "yy"},
        {"Home", "H"},
        {"Right a few times", "RRR"},
        {"End", "E"},
        {"Left back past the left edge of the view", std::string(25, 'L')},
        {"Backspace to the start", std::string(30, 'B')},
        {"End and Backspace through the double-byte characters", "EBBBB"},
        {"everything deleted", "HDDDDDDDDDDDDDDDDDDDDDDDDDD"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        Apply(edit, step.Keys);
        const int column = CaretColumn(edit);
        EXPECT_GE(column, edit.Left());
        EXPECT_LT(column, edit.Left() + edit.Width());
        EXPECT_GE(edit.ScrollX(), 0);
        // With nothing composed, the candidate window's left edge is the caret column.
        EXPECT_EQ(edit.CompositionRect().Left, column) << "the candidate window follows the caret";
    }
    EXPECT_EQ(edit.Text(), "");
    EXPECT_EQ(edit.ScrollX(), 0);
    EXPECT_EQ(CaretColumn(edit), edit.Left());
}

// The first and last white columns in row y of the picture, or {-1, -1}.
std::pair<int, int> WhiteSpan(const TBitmap& picture, int y)
{
    // Stays {-1, -1} when the row has no white pixel.
    std::pair<int, int> span{-1, -1};
    for (int x = 0; x < picture.Width(); ++x) {
        if (picture.Pixel(x, y) != clWhite) continue;
        if (span.first < 0) span.first = x;
        span.second = x;
    }
    return span;
}

// 私の名前は: five double-byte characters, 16 pixels wide each.
const std::string kPhrase = "\x8e\x84\x82\xcc\x96\xbc\x91\x4f\x82\xcd";

TEST_F(EditFieldTest, TheClauseBeingConvertedIsUnderlinedTwiceAsThickAndTheCaretIsTheInputMethods)
{
    edit.SetLeft(10);
    edit.SetTop(0);
    edit.SetWidth(630);
    edit.SetHeight(480);
    // "ab" is two eight-pixel characters, so the composition starts at 10 + 16 = 26.
    edit.SetText("ab");  // the composition starts at x = 26
    TBitmap plain(640, 480);
    DrawEditField(edit, plain, true);
    struct Case {
        // Cursor and Clause are byte offsets and lengths into kPhrase: a 4-byte clause at 0 is two
        // characters, 26 to 57; 6 bytes at 4 is 58 to 105; the caret sits at 26 + 8 per cursor
        // byte, so cursor 6 gives 74 and 10 gives 106.
        const char* Name;
        std::size_t Cursor;
        std::size_t Clause;
        std::pair<int, int> Thick;  // the second underline row
        int Caret;
    } const cases[] = {
        {"first clause", 0, 4, {26, 57}, 26},
        {"second clause", 4, 6, {58, 105}, 58},
        {"no clause marked, cursor at the end", 10, 0, {-1, -1}, 106},
        {"no clause marked, cursor inside", 6, 0, {-1, -1}, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        edit.SetComposition(kPhrase, c.Cursor, c.Clause);
        EXPECT_EQ(edit.Text(), "ab");
        TBitmap picture(640, 480);
        DrawEditField(edit, picture, true);
        // Row 17 is the thin underline under all five characters (26 to 105), row 18 the second
        // row under the clause only, and rows 16 and 19 stay black.
        EXPECT_EQ(WhiteSpan(picture, 16), std::make_pair(-1, -1)) << "the text's own rows end at 15";
        EXPECT_EQ(WhiteSpan(picture, 17), std::make_pair(26, 105));
        EXPECT_EQ(WhiteSpan(picture, 18), c.Thick);
        EXPECT_EQ(WhiteSpan(picture, 19), std::make_pair(-1, -1));
        EXPECT_EQ(CaretColumn(edit), c.Caret);
    }
    edit.SetComposition("");
    TBitmap ended(640, 480);
    DrawEditField(edit, ended, true);
    // The field must match the picture drawn before any composition.
    EXPECT_EQ(ended, plain) << "an ended composition leaves the field as it was";
}

TEST_F(EditFieldTest, ANarrowFieldScrollsTheClauseBeingConvertedIntoView)
{
    edit.SetLeft(100);
    edit.SetTop(0);
    // Columns 100 to 140 hold two and a half double-byte characters: a clause on the first
    // character stays at 100 to 115, while one on the last character, byte 8, must scroll in
    // whole.
    edit.SetWidth(41);
    edit.SetHeight(20);
    edit.SetText("");
    edit.SetComposition(kPhrase, 0, 2);
    TBitmap picture(640, 480);
    DrawEditField(edit, picture, true);
    EXPECT_EQ(WhiteSpan(picture, 18), std::make_pair(100, 115));
    edit.SetComposition(kPhrase, 8, 2);
    picture.Fill({0, 0, 640, 480}, clBlack);
    DrawEditField(edit, picture, true);
    const auto [first, last] = WhiteSpan(picture, 18);
    EXPECT_EQ(last - first, 15) << "the whole last clause";
    EXPECT_GE(first, 100);
    EXPECT_LT(last, 141);
    // The candidate rectangle is the clause's columns with the field's full height.
    EXPECT_EQ(edit.CompositionRect(), (TRect{first, 0, last + 1, 20}));
}

TEST_F(EditFieldTest, TheCandidateWindowGoesUnderTheCompositionOrTheClauseBeingConverted)
{
    edit.SetLeft(10);
    edit.SetTop(40);
    edit.SetWidth(630);
    edit.SetHeight(440);
    edit.SetText("");
    // An empty field gives a one-pixel rectangle at the caret, as tall as the field (40 to 60).
    EXPECT_EQ(edit.CompositionRect(), (TRect{10, 40, 11, 60})) << "an empty field: the caret";
    edit.InsertText("abcdefghij");
    // 10 + 10 * 8 = 90.
    EXPECT_EQ(edit.CompositionRect(), (TRect{90, 40, 91, 60})) << "the caret after ten characters";
    edit.SetComposition(kPhrase);
    // The composition's five characters reach 90 + 80 = 170.
    EXPECT_EQ(edit.CompositionRect(), (TRect{90, 40, 170, 60})) << "the composition";
    edit.SetComposition(kPhrase, 4, 6);
    // The clause starts 4 bytes, two characters or 32 pixels, in: 90 + 32 = 122.
    EXPECT_EQ(edit.CompositionRect(), (TRect{122, 40, 170, 60})) << "the clause being converted";
    edit.MoveHome();
    edit.SetComposition("");
    EXPECT_EQ(edit.CompositionRect(), (TRect{10, 40, 11, 60})) << "the caret moved home";
}

TEST_F(EditFieldTest, ACommittedCompositionJoinsTheTextAtTheCaret)
{
    edit.SetText("ab");
    edit.MoveLeft();
    edit.SetComposition(kPhrase, 4, 6);
    edit.CommitComposition();
    EXPECT_EQ(edit.Text(), "a" + kPhrase + "b");
    // The caret lands after the committed text: 1 + 10 bytes of kPhrase = 11.
    EXPECT_EQ(edit.CaretPos(), 11u);
    EXPECT_EQ(edit.Composition(), "");
    EXPECT_EQ(edit.ClauseLength(), 0u);
    edit.CommitComposition();
    EXPECT_EQ(edit.Text(), "a" + kPhrase + "b") << "nothing composed, nothing committed";
}

TEST_F(EditFieldTest, TheFieldDrawsBlackWithWhiteTextInsideItsBoundsOnly)
{
    edit.SetLeft(30);
    edit.SetTop(40);
    edit.SetWidth(50);
    edit.SetHeight(30);
    // Two single-byte glyphs, 8 pixels each, hence the 16-pixel limit below.
    edit.SetText("##");
    TBitmap target(200, 100);
    target.Fill({0, 0, 200, 100}, clWhite);
    DrawEditField(edit, target, false);
    int whiteInside = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 30 && x < 80 && y >= 40 && y < 70;
            if (!inside) {
                ASSERT_EQ(target.Pixel(x, y), clWhite) << "outside the field at " << x << "," << y;
            } else if (target.Pixel(x, y) == clWhite) {
                ++whiteInside;
                EXPECT_LT(x, 30 + 16) << "text beyond its two glyphs";
                EXPECT_LT(y, 40 + 16) << "text below its line";
            }
        }
    }
    EXPECT_GT(whiteInside, 0) << "the text is drawn";

    // A field reaching past the bitmap is clipped to it.
    edit.SetLeft(180);
    // The field now covers 180 to 230 and 90 to 120, past the 200 by 100 bitmap: the pixel left of
    // it stays white and the bitmap's corner inside it turns black.
    edit.SetTop(90);
    TBitmap small(200, 100);
    small.Fill({0, 0, 200, 100}, clWhite);
    DrawEditField(edit, small, true);
    EXPECT_EQ(small.Pixel(179, 99), clWhite);
    EXPECT_EQ(small.Pixel(199, 99), clBlack);
}

}  // namespace
}  // namespace kirune
