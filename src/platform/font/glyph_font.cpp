// Glyph lookup over the table that make_glyph_table generates at build time.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/glyph_font.h"

#include "glyph_table.h"

namespace kirune {

GlyphImage FindGlyph(std::uint16_t code)
{
    using namespace glyph_table;
    if (code <= 0xFF) {
        const std::uint16_t glyph = kSingleIndex[code];
        return GlyphImage{8, kHeight, glyph == kNoGlyph ? nullptr : kNarrowRows + glyph * kNarrowBytes};
    }
    GlyphImage image{16, kHeight, nullptr};
    const int lead = LeadSlot(code >> 8);
    const int trail = TrailSlot(code & 0xFF);
    if (lead < 0 || trail < 0) return image;
    const std::uint16_t glyph = kDoubleIndex[lead * kTrailCount + trail];
    if (glyph != kNoGlyph) image.Rows = kWideRows + glyph * kWideBytes;
    return image;
}

}  // namespace kirune
