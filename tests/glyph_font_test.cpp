// The embedded glyph font: which codes have pictures, their cells, and shape facts that show each code
// reached the right picture in the right place.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/glyph_font.h"

#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kirune {
namespace {

std::string Hex(unsigned code)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%X", code);
    return text;
}

bool Ink(const GlyphImage& glyph, int x, int y)
{
    const int rowBytes = (glyph.Width + 7) / 8;
    return (glyph.Rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

bool RowHasInk(const GlyphImage& glyph, int y)
{
    for (int x = 0; x < glyph.Width; ++x) {
        if (Ink(glyph, x, y)) return true;
    }
    return false;
}

int LowestInkRow(const GlyphImage& glyph)
{
    for (int y = glyph.Height - 1; y >= 0; --y) {
        if (RowHasInk(glyph, y)) return y;
    }
    return -1;
}

// Runs of consecutive rows holding ink: one for a single horizontal stroke, two for '=', and so on.
int InkBands(const GlyphImage& glyph)
{
    int bands = 0;
    for (int y = 0; y < glyph.Height; ++y) {
        if (RowHasInk(glyph, y) && (y == 0 || !RowHasInk(glyph, y - 1))) ++bands;
    }
    return bands;
}

std::vector<std::uint8_t> Pixels(const GlyphImage& glyph)
{
    if (glyph.Rows == nullptr) return {};
    return {glyph.Rows, glyph.Rows + glyph.Height * ((glyph.Width + 7) / 8)};
}

enum class Picture { None, Blank, Drawn };

Picture PictureOf(const GlyphImage& glyph)
{
    if (glyph.Rows == nullptr) return Picture::None;
    for (int y = 0; y < glyph.Height; ++y) {
        if (RowHasInk(glyph, y)) return Picture::Drawn;
    }
    return Picture::Blank;
}

TEST(GlyphFontTest, CellSizeFollowsByteCountAndPictureFollowsCharacter)
{
    struct Case {
        std::uint16_t code;
        Picture picture;
    };
    const Case cases[] = {
        {0x41, Picture::Drawn},    // A
        {0x5C, Picture::Drawn},    // backslash
        {0x7E, Picture::Drawn},    // tilde
        {0x20, Picture::Blank},    // space
        {0xB1, Picture::Drawn},    // half-width katakana a
        {0xDF, Picture::Drawn},    // half-width semi-voiced mark, last single-byte character
        {0x00, Picture::None},     // control bytes
        {0x1F, Picture::None},
        {0x7F, Picture::None},
        {0x80, Picture::None},     // bytes that are no character
        {0xA0, Picture::None},
        {0xFD, Picture::None},
        {0xFF, Picture::None},
        {0x81, Picture::None},     // a lead byte on its own
        {0x8140, Picture::Blank},  // ideographic space
        {0x82A0, Picture::Drawn},  // hiragana a
        {0x8ABF, Picture::Drawn},  // kanji from the first level
        {0xEAA4, Picture::Drawn},  // last kanji of the second level
        {0x8740, Picture::Drawn},  // circled 1, NEC row 13, drawn from the fallback font
        {0xED40, Picture::Drawn},  // NEC-selected IBM extension
        {0xEEFC, Picture::Drawn},
        {0xFA40, Picture::Drawn},  // IBM extension
        {0xFC4B, Picture::Drawn},  // last character of the code page
        {0xF040, Picture::None},   // user-defined area
        {0xF9FC, Picture::None},
        {0x817F, Picture::None},   // trail byte 0x7F
        {0x82F2, Picture::None},   // unassigned pairs
        {0x8540, Picture::None},
        {0xFC4C, Picture::None},
        {0x4142, Picture::None},   // not a lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.code));
        const GlyphImage glyph = FindGlyph(c.code);
        EXPECT_EQ(glyph.Width, c.code > 0xFF ? 16 : 8);
        EXPECT_EQ(glyph.Height, 16);
        EXPECT_EQ(PictureOf(glyph), c.picture);
    }
}

// Every character the code page knows has a picture, and nothing else does. (The codec's tables are
// checked against iconv's CP932 on their own.)
TEST(GlyphFontTest, EveryCodePageCharacterHasAPictureAndNothingElse)
{
    auto isCharacter = [](unsigned code) {
        if (code < 0x20 || code == 0x7F || (code >= 0xF040 && code <= 0xF9FC)) return false;
        const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        const std::string utf8 = Cp932ToUtf8(code > 0xFF ? std::string(bytes, 2) : std::string(bytes + 1, 1));
        // One character, and not the replacement for a code that is none.
        const auto lead = static_cast<unsigned char>(utf8[0]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        return utf8.size() == length && utf8 != "\xEF\xBF\xBD";
    };
    int wrong = 0;
    for (unsigned code = 0; code <= 0xFFFF && wrong < 10; ++code) {
        const bool expected = isCharacter(code);
        if ((FindGlyph(static_cast<std::uint16_t>(code)).Rows != nullptr) != expected) {
            ADD_FAILURE() << Hex(code) << (expected ? " has no picture" : " has a picture");
            ++wrong;
        }
    }
}

// Stroke counts pin each code to its own character: a code worked out one position off, or one JIS row
// off, lands on a picture with a different count.
TEST(GlyphFontTest, HorizontalStrokesMatchTheCharacter)
{
    struct Case {
        std::uint16_t code;
        int bands;
    };
    const Case cases[] = {
        {0x2D, 1},    // -
        {0x3D, 2},    // =
        {0xB0, 1},    // half-width prolonged sound mark
        {0x817C, 1},  // full-width minus
        {0x8181, 2},  // full-width equals, past the trail 0x7F gap
        {0x81A1, 1},  // black square, first trail of an even JIS row
        {0x88EA, 1},  // kanji one
        {0x93F1, 2},  // kanji two
        {0x8E4F, 3},  // kanji three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.code));
        const GlyphImage glyph = FindGlyph(c.code);
        ASSERT_NE(glyph.Rows, nullptr);
        EXPECT_EQ(InkBands(glyph), c.bands);
    }
}

TEST(GlyphFontTest, BackslashAndTildeAreNotYenAndOverline)
{
    const GlyphImage backslash = FindGlyph(0x5C);
    ASSERT_NE(backslash.Rows, nullptr);
    auto leftmostInk = [&](int y) {
        for (int x = 0; x < backslash.Width; ++x) {
            if (Ink(backslash, x, y)) return x;
        }
        return -1;
    };
    int top = 0;
    while (!RowHasInk(backslash, top)) ++top;
    EXPECT_LT(leftmostInk(top), leftmostInk(LowestInkRow(backslash)));  // runs down to the right

    const GlyphImage tilde = FindGlyph(0x7E);
    ASSERT_NE(tilde.Rows, nullptr);
    int inkRows = 0;
    for (int y = 0; y < tilde.Height; ++y) inkRows += RowHasInk(tilde, y) ? 1 : 0;
    EXPECT_GT(inkRows, 1);  // a wave, not a single bar
}

// Glyphs from both fonts and both cell widths stand on one baseline.
TEST(GlyphFontTest, GlyphsShareOneBaseline)
{
    const int baseline = LowestInkRow(FindGlyph('H'));
    EXPECT_EQ(LowestInkRow(FindGlyph('x')), baseline);
    EXPECT_GT(LowestInkRow(FindGlyph('g')), baseline);  // descender
    EXPECT_EQ(LowestInkRow(FindGlyph(0x8268)), baseline);  // full-width I
    EXPECT_EQ(LowestInkRow(FindGlyph(0x8754)), baseline);  // Roman numeral one, from the fallback font
}

// A half-width fallback picture for a double-byte code sits in the middle of its 16-dot cell.
TEST(GlyphFontTest, NarrowFallbackPictureIsCentred)
{
    const GlyphImage glyph = FindGlyph(0xFA40);  // small Roman numeral one
    ASSERT_NE(glyph.Rows, nullptr);
    int left = glyph.Width;
    int right = -1;
    for (int y = 0; y < glyph.Height; ++y) {
        for (int x = 0; x < glyph.Width; ++x) {
            if (Ink(glyph, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_LE(std::abs(left + right - (glyph.Width - 1)), 2) << "ink spans columns " << left << "-" << right;
}

// The same character under two codes looks the same, whichever font draws it.
TEST(GlyphFontTest, DuplicateCodesShareTheirPicture)
{
    const std::uint16_t pairs[][2] = {
        {0x879B, 0x81BF},  // intersection: NEC row 13 and JIS row 2
        {0x879C, 0x81BE},  // union
        {0xFA5B, 0x81E6},  // because: IBM extension and JIS row 2
        {0xEEF9, 0x81CA},  // not sign: NEC-selected IBM extension and JIS row 2
        {0xED40, 0xFA5C},  // a kanji in both IBM extension ranges
        {0x8754, 0xFA4A},  // Roman numeral one: NEC row 13 and IBM extension
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(Hex(pair[0]) + " and " + Hex(pair[1]));
        const std::vector<std::uint8_t> first = Pixels(FindGlyph(pair[0]));
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, Pixels(FindGlyph(pair[1])));
    }
}

}  // namespace
}  // namespace kirune
