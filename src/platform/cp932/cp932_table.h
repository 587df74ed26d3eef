// Layout of the generated code page 932 conversion tables, shared by make_cp932_table (which writes
// them) and the codec in encoding.cpp (which reads them).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace kirune::cp932_table {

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

// Every character of the code page lies in the Basic Multilingual Plane, so 16 bits hold it;
// kNoCharacter (U+FFFF, itself no character) marks a code that decodes to nothing.
inline constexpr char16_t kNoCharacter = 0xFFFF;

// Towards Unicode: a single byte (kNoCharacter for lead bytes too), and a lead and trail pair.
extern const char16_t kDecodeSingle[256];
extern const char16_t kDecodeDouble[kLeadCount * kTrailCount];

// Towards the code page: every character that has a code page 932 form, sorted, with its code
// (a single byte below 0x100, else lead << 8 | trail). One-way mappings are included.
extern const std::size_t kEncodeCount;
extern const char16_t kEncodeFrom[];
extern const std::uint16_t kEncodeTo[];

// Characters that convert to nothing at all (the invisible language tags U+E0000-U+E007F), rather
// than to "?"; an empty range when there are none.
extern const char32_t kDroppedFirst;
extern const char32_t kDroppedLast;

}  // namespace kirune::cp932_table
