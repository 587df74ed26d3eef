// The picture's scale: fitting and centring it, the starting scale from the screen's dots per inch
// or as typed.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "platform/picture_scale.h"

namespace kirune {
namespace {

TEST(PictureScaleTest, ScalesFitsAndCentres)
{
    // Each corner is multiplied by the scale and then offset: 1*3+10=13, 2*3+20=26, 5*3+10=25,
    // 7*3+20=41.
    EXPECT_EQ((PictureScale{3, 10, 20}.ToWindow({1, 2, 5, 7})), (TRect{13, 26, 25, 41}));
    // The scale is the smaller whole quotient of the two sides: 1919/640 truncates to 2, although
    // 1440/480 is 3.
    EXPECT_EQ(LargestScaleFitting(640, 480, 1919, 1440), 2);
    EXPECT_EQ(LargestScaleFitting(640, 480, 1920, 1440), 3);
    // The short side limits the scale: 3840/640 is 6, but 1080/480 truncates to 2.
    EXPECT_EQ(LargestScaleFitting(640, 480, 3840, 1080), 2);
    EXPECT_EQ(LargestScaleFitting(640, 480, 600, 400), 1);  // never below 1
    // The spare space is split evenly: (1400-640*2)/2=60 and (1100-480*2)/2=70.
    EXPECT_EQ(CentredIn(640, 480, 1400, 1100, 2), (PictureScale{2, 60, 70}));
    EXPECT_EQ(CentredIn(640, 480, 640, 480, 1), (PictureScale{1, 0, 0}));
    // A window smaller than the picture gives offsets of zero, not negative ones.
    EXPECT_EQ(CentredIn(640, 480, 600, 400, 1), (PictureScale{1, 0, 0}));
}

TEST(PictureScaleTest, StartingScaleFromDpiOrAsTyped)
{
    // The scale is dpi/96 rounded half up, so 143.9 gives 1 and 144 gives 2; 0 still gives 1, and
    // huge values are capped at kMaxScale.
    const std::pair<double, int> dpis[] = {{0, 1}, {96, 1}, {143.9, 1}, {144, 2}, {192, 2}, {239, 2}, {240, 3}, {288, 3}, {336, 4}, {100000, kMaxScale}};
    for (const auto& [dpi, scale] : dpis) EXPECT_EQ(ScaleForDpi(dpi), scale) << dpi;

    EXPECT_EQ(XftDpiFromResources("Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n"), 144.0);
    EXPECT_EQ(XftDpiFromResources("Xft.dpi: 96\nXft.dpi:\t240.5\n"), 240.5);  // the last wins
    // Only the exact key Xft.dpi counts.
    EXPECT_EQ(XftDpiFromResources("*dpi:\t144\nXft.dpiX:\t144\n"), std::nullopt);
    EXPECT_EQ(XftDpiFromResources("Xft.dpi:\tlarge\n"), std::nullopt);
    EXPECT_EQ(XftDpiFromResources("Xft.dpi:\t0\n"), std::nullopt);
    EXPECT_EQ(XftDpiFromResources(""), std::nullopt);

    EXPECT_EQ(ParseScale("1"), 1);
    EXPECT_EQ(ParseScale("16"), 16);
    // Only plain decimal numbers from 1 to 16 are accepted, with no sign, spaces, suffix or
    // leading zeros.
    for (const char* bad : {"", "0", "17", "-1", "2x", " 2", "002", "1.5"}) EXPECT_EQ(ParseScale(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kirune
