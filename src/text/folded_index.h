// Finds the first entry of a list of texts that equals a text ignoring letter case, without
// searching the list: an open-addressing table of entry numbers keyed by a case-folded hash.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kirune {

// A hash of the text as FoldCase would fold it, computed without a copy.
std::uint32_t FoldedHash(std::string_view text, CodePage codePage);
// SameTextIgnoringCase without a copy.
bool FoldedEqual(std::string_view a, std::string_view b, CodePage codePage);

// The lists are any lists of texts with []: a std::vector<std::string>, the script's lines. All
// texts of one index are folded on the same code page.
class FoldedIndex {
public:
    // Makes room for `count` entries, so that adding them does not grow the table.
    void Reserve(std::size_t count);
    // Records list[index] unless an entry already recorded equals it ignoring case: the first
    // entry of each spelling wins, as with a search from the start. Indexes must only grow.
    template <class List>
    void Add(const List& list, std::size_t index, CodePage codePage)
    {
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        const std::string_view text = list[index];
        const std::uint32_t hash = FoldedHash(text, codePage);
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at].EntryPlusOne != 0) {
            if (slots_[at].Hash == hash && FoldedEqual(text, list[slots_[at].EntryPlusOne - 1], codePage)) return;
            at = (at + 1) & mask;
        }
        slots_[at] = Slot{hash, static_cast<std::uint32_t>(index + 1)};
        ++used_;
    }
    // The index of the first recorded entry equal to text ignoring case, or -1.
    template <class List>
    std::ptrdiff_t Find(const List& list, std::string_view text, CodePage codePage) const
    {
        if (slots_.empty()) return -1;
        const std::uint32_t hash = FoldedHash(text, codePage);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask; slots_[at].EntryPlusOne != 0; at = (at + 1) & mask) {
            const std::size_t entry = slots_[at].EntryPlusOne - 1;
            if (slots_[at].Hash == hash && FoldedEqual(text, list[entry], codePage)) return static_cast<std::ptrdiff_t>(entry);
        }
        return -1;
    }

private:
    struct Slot {
        std::uint32_t Hash = 0;
        std::uint32_t EntryPlusOne = 0;  // 0: empty
    };
    void Grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace kirune
