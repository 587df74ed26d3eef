// The client picture shown at an integer scale: each pixel a k x k block, placed in the window's
// area (centred on black when the window is larger, as in fullscreen); and where the starting
// scale comes from (the display's dots per inch, or a number the user gives).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics.h"

namespace kirune {

constexpr int kMaxScale = 16;

// Where the picture sits in the window: window pixel (OffsetX + Scale * x, OffsetY + Scale * y)
// is the top-left of picture pixel (x, y). Every place the picture's coordinates meet the
// window's (drawing, the input method's rectangle) goes through this one mapping.
struct PictureScale {
    int Scale = 1;
    int OffsetX = 0;
    int OffsetY = 0;

    TRect ToWindow(const TRect& picture) const
    {
        return {OffsetX + Scale * picture.Left, OffsetY + Scale * picture.Top, OffsetX + Scale * picture.Right, OffsetY + Scale * picture.Bottom};
    }
    bool operator==(const PictureScale&) const = default;
};

// The largest scale at which a picture of the given size fits the area; at least 1.
int LargestScaleFitting(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

// The picture at `scale`, centred in the area (at its top-left when it does not fit).
PictureScale CentredIn(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, int scale);

// The scale for a display of `dpi` dots per inch: 96 dpi is scale 1, and each further 96 one
// more, reached halfway (2 from 144 dpi, 3 from 240). Never below 1 nor above kMaxScale.
int ScaleForDpi(double dpi);

// The value of Xft.dpi in the text of an X resource database ("Xft.dpi:\t144" on a line of its
// own), when it is a positive number.
std::optional<double> XftDpiFromResources(std::string_view resources);

// A scale the user typed: a whole number from 1 to kMaxScale, digits only.
std::optional<int> ParseScale(std::string_view text);

// The starting scale the user set in the environment (KIRUNE_SCALE), if any. A value that is no
// scale is ignored, and `complaint` then says so in a line for standard error.
std::optional<int> ScaleFromEnvironment(std::string& complaint);

}  // namespace kirune
