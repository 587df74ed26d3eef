// The embedded 16-dot glyph font: one bitmap per code page 932 character, compiled into the program.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kirune {

// A glyph is 8 x 16 (single-byte character) or 16 x 16 (double-byte character).
// Rows holds Height rows of (Width + 7) / 8 bytes each, the most significant bit leftmost.
// Rows is null when no font has the character: it is then drawn as a hollow box of that size.
struct GlyphImage {
    int Width = 0;
    int Height = 0;
    const std::uint8_t* Rows = nullptr;
};

// code is a single byte (0x00-0xFF) or a lead byte shifted left by 8 and or-ed with its trail byte.
GlyphImage FindGlyph(std::uint16_t code);

}  // namespace kirune
