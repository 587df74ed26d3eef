// Case-folded lookups of texts, without searching and without copies.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/folded_index.h"

#include <cstring>

#include "text/text.h"

namespace kirune {

namespace {

unsigned FoldUnit(std::string_view text, std::size_t& i, CodePage codePage)
{
    const auto b = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(b, codePage) && i + 1 < text.size()) {
        const unsigned code = FoldDoubleByte(b << 8 | static_cast<unsigned char>(text[i + 1]));
        i += 2;
        return code | 0x10000;  // apart from every single byte
    }
    ++i;
    return b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b;
}

}  // namespace

std::uint32_t FoldedHash(std::string_view text, CodePage codePage)
{
    // A hash of the bytes of the folded text, as FoldCase would give them. Runs of eight bytes
    // below 0x80 are folded and mixed a word at a time; texts that fold alike take the same
    // steps, since folding changes no byte's place or its being below 0x80.
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    constexpr std::uint64_t kPrime = 0x100000001B3u;
    std::uint64_t hash = 0xCBF29CE484222325u;
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & kHigh) == 0) {
                const std::uint64_t fromA = (word + 0x1F1F1F1F1F1F1F1Fu) & kHigh;  // bytes >= 'a'
                const std::uint64_t pastZ = (word + 0x0505050505050505u) & kHigh;  // bytes > 'z'
                word -= (fromA & ~pastZ) >> 2;                                      // minus 0x20
                hash = (hash ^ word) * kPrime;
                hash ^= hash >> 29;
                i += 8;
                continue;
            }
        }
        unsigned b = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(static_cast<unsigned char>(b), codePage) && i + 1 < size) {
            b = FoldDoubleByte(b << 8 | static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            if (b - 'a' < 26u) b -= 'a' - 'A';
            ++i;
        }
        hash = (hash ^ b) * kPrime;
    }
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash);
}

bool FoldedEqual(std::string_view a, std::string_view b, CodePage codePage)
{
    // Folding keeps lead bytes where they are, so equal folded texts split into characters at
    // the same places: walking a's characters over both is enough.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t j = i;
        const unsigned unitA = FoldUnit(a, i, codePage);
        const auto first = static_cast<unsigned char>(b[j]);
        unsigned unitB;
        if (i - j == 2) {
            unitB = FoldDoubleByte(first << 8 | static_cast<unsigned char>(b[j + 1])) | 0x10000;
        } else {
            unitB = first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first;
        }
        if (unitA != unitB) return false;
    }
    return true;
}

void FoldedIndex::Reserve(std::size_t count)
{
    while (slots_.size() < count * 2) Grow();
}

void FoldedIndex::Grow()
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.EntryPlusOne == 0) continue;
        std::size_t at = slot.Hash & mask;
        while (slots_[at].EntryPlusOne != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

}  // namespace kirune
