// Layout of the generated glyph table, shared by make_glyph_table (which writes it) and FindGlyph (which reads it).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kirune::glyph_table {

inline constexpr int kHeight = 16;
inline constexpr int kNarrowBytes = kHeight;      // 8 x 16: one byte a row
inline constexpr int kWideBytes = 2 * kHeight;    // 16 x 16: two bytes a row

// Lead bytes 0x81-0x9F and 0xE0-0xFC, trail bytes 0x40-0xFC; a slot of -1 means no such byte.
inline constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
inline constexpr int kTrailCount = 0xFC - 0x40 + 1;

constexpr int LeadSlot(unsigned lead)
{
    if (lead >= 0x81 && lead <= 0x9F) return static_cast<int>(lead - 0x81);
    if (lead >= 0xE0 && lead <= 0xFC) return static_cast<int>(lead - 0xE0 + (0x9F - 0x81 + 1));
    return -1;
}

constexpr int TrailSlot(unsigned trail)
{
    return trail >= 0x40 && trail <= 0xFC ? static_cast<int>(trail - 0x40) : -1;
}

// Index entries are glyph numbers into the row blobs; kNoGlyph marks a character no font has.
inline constexpr std::uint16_t kNoGlyph = 0xFFFF;

extern const std::uint16_t kSingleIndex[256];
extern const std::uint16_t kDoubleIndex[kLeadCount * kTrailCount];
extern const std::uint8_t kNarrowRows[];  // kNarrowBytes per glyph
extern const std::uint8_t kWideRows[];    // kWideBytes per glyph

}  // namespace kirune::glyph_table
