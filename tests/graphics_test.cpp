// Bitmaps: fills and copies, and the window's picture following a bitmap through scrolls.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

// A plain reference: one bool per pixel, copied through a temporary.
struct Reference {
    int Width;
    int Height;
    std::vector<bool> Pixels;
    Reference(int width, int height) : Width(width), Height(height), Pixels(static_cast<std::size_t>(width * height)) {}
    void Fill(TRect r, bool white)
    {
        for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, Height); ++y)
            for (int x = std::max(r.Left, 0); x < std::min(r.Right, Width); ++x) Pixels[static_cast<std::size_t>(y * Width + x)] = white;
    }
    void Copy(int dx, int dy, TRect s)
    {
        const std::vector<bool> before = Pixels;
        for (int y = s.Top; y < s.Bottom; ++y)
            for (int x = s.Left; x < s.Right; ++x) {
                const int tx = dx + x - s.Left;
                const int ty = dy + y - s.Top;
                if (x < 0 || y < 0 || x >= Width || y >= Height || tx < 0 || ty < 0 || tx >= Width || ty >= Height) continue;
                Pixels[static_cast<std::size_t>(ty * Width + tx)] = before[static_cast<std::size_t>(y * Width + x)];
            }
    }
};

void ExpectSame(const TBitmap& bitmap, const Reference& reference, int step)
{
    int differences = 0;
    for (int y = 0; y < reference.Height; ++y)
        for (int x = 0; x < reference.Width; ++x)
            differences += (bitmap.Pixel(x, y) == clWhite) != reference.Pixels[static_cast<std::size_t>(y * reference.Width + x)];
    ASSERT_EQ(differences, 0) << "after step " << step;
}

TEST(GraphicsTest, FillsAndCopiesMatchAPlainReferenceThroughScrolls)
{
    // Random fills and copies within one bitmap, scrolls among them, with the window's picture
    // presented now and then: both must always equal the plain reference.
    Player player;
    player.Create("");
    TForm1& form = *player.Form1;
    TBitmap& screen = *form.ScreenBitmap;
    Reference reference(640, 480);
    reference.Fill({0, 0, 10, 20}, true);
    std::mt19937 random(12345);
    auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int step = 0; step < 400; ++step) {
        const int kind = number(0, 5);
        if (kind <= 1) {
            const TRect r{number(-20, 650), number(-20, 490), number(-20, 650), number(-20, 490)};
            const bool white = number(0, 1) == 1;
            screen.Fill(r, white ? clWhite : clBlack);
            reference.Fill(r, white);
        } else if (kind == 2) {
            const int rows = number(1, 479);  // every row but the first ones moves up: a scroll
            screen.Canvas().CopyRect({0, 0, 640, 480 - rows}, screen.Canvas(), {0, rows, 640, 480});
            reference.Copy(0, 0, {0, rows, 640, 480});
        } else if (kind == 3) {
            const int w = number(1, 300);
            const int h = number(1, 200);
            const TRect s{number(-10, 600), number(-10, 450), 0, 0};
            const TRect source{s.Left, s.Top, s.Left + w, s.Top + h};
            const int dx = number(-10, 600);
            const int dy = number(-10, 450);
            screen.Copy(dx, dy, screen, source);
            reference.Copy(dx, dy, source);
        } else {
            form.PresentScreen();
            ExpectSame(screen, reference, step);
            ExpectSame(*player.Backend.Picture(), reference, step);
        }
    }
    form.PresentScreen();
    EXPECT_EQ(*player.Backend.Picture(), screen);
}

TEST(GraphicsTest, WholeRowsFillCopyAndCompareAcrossTheRingsTurn)
{
    // Whole rows are filled, copied and compared a run of rows at a time; with both rings
    // turned by scrolls of their own, the runs break at different rows in each bitmap.
    TBitmap a(640, 480);
    TBitmap b(640, 480);
    Reference ra(640, 480);
    Reference rb(640, 480);
    std::mt19937 random(777);
    auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int step = 0; step < 120; ++step) {
        const int kind = number(0, 4);
        const int top = number(-10, 479);
        const int bottom = number(top, 490);
        if (kind == 0) {
            const bool white = number(0, 1) == 1;
            a.Fill({number(-5, 0), top, number(640, 645), bottom}, white ? clWhite : clBlack);
            ra.Fill({0, top, 640, bottom}, white);
            const TRect texture{number(0, 639), number(0, 479), number(0, 640), number(0, 480)};
            a.Fill(texture, white ? clBlack : clWhite);
            ra.Fill(texture, !white);
        } else if (kind == 1 || kind == 2) {
            TBitmap& bitmap = kind == 1 ? a : b;
            Reference& reference = kind == 1 ? ra : rb;
            const int rows = number(1, 479);
            bitmap.Copy(0, 0, bitmap, {0, rows, 640, 480});
            reference.Copy(0, 0, {0, rows, 640, 480});
        } else if (kind == 3) {
            const int to = number(-10, 479);
            b.Copy(0, to, a, {0, top, 640, bottom});
            Reference both = rb;
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < 640; ++x) {
                    if (y < 0 || y >= 480 || to + y - top < 0 || to + y - top >= 480) continue;
                    both.Pixels[static_cast<std::size_t>((to + y - top) * 640 + x)] = ra.Pixels[static_cast<std::size_t>(y * 640 + x)];
                }
            rb = both;
        } else {
            b.Copy(0, 0, a, {0, 0, 640, 480});
            rb = ra;
            EXPECT_EQ(a, b) << "after step " << step;
            b.SetPixel(number(0, 639), number(0, 479), clWhite);
            b.SetPixel(number(0, 639), number(0, 479), clBlack);
            rb = Reference(640, 480);
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) rb.Pixels[static_cast<std::size_t>(y * 640 + x)] = b.Pixel(x, y) == clWhite;
            EXPECT_EQ(a == b, ra.Pixels == rb.Pixels) << "after step " << step;
        }
        ExpectSame(a, ra, step);
        ExpectSame(b, rb, step);
    }
}

}  // namespace
}  // namespace kirune

namespace kirune {
namespace {

TEST(GlyphCacheTest, TextThroughTheCacheEqualsTextDrawnPixelByPixel)
{
    // Single bytes, double-byte characters (one whose trail byte is a character drawn before), a
    // code with no glyph and a lead byte left alone at the end, drawn twice over the same cells: the second time every character comes from the
    // cache.
    const std::string text = "Ab~\\`\x82\x60\x82\xa0\x88\x9f\xf0\x40\xb1\x81";
    GlyphCache cache;
    TBitmap cached(200, 16);
    TBitmap plain(200, 16);
    for (TBitmap* bitmap : {&cached, &plain}) {
        bitmap->Canvas().Brush.Color = clBlack;
        bitmap->Canvas().Font.Color = clWhite;
    }
    cached.Canvas().Glyphs = &cache;
    for (int pass = 0; pass < 2; ++pass) {
        cached.Canvas().TextOutAt(3, 0, text);
        plain.Canvas().TextOutAt(3, 0, text);
        EXPECT_TRUE(cached == plain) << pass;
    }
}

}  // namespace
}  // namespace kirune
