// Drawing one character into the 20 x 20 glyph cell, centred in a box one or two cells wide.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kirune {

class TBitmap;

// Black cell, white glyph of `text` (one character) centred in the box's width and the cell's height.
void RenderGlyphCell(TBitmap& glyph, const std::string& text, int boxWidth);

}  // namespace kirune
