// Finds the first entry of a list of texts that equals a text ignoring letter case, without
// searching the list: an open-addressing table of entry numbers keyed by a case-folded hash.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kirune {

class FoldedIndex {
public:
    // Makes room for `count` entries, so that adding them does not grow the table.
    void Reserve(std::size_t count);
    // Records list[index] unless an entry already recorded equals it ignoring case: the first
    // entry of each spelling wins, as with a search from the start. Indexes must only grow.
    void Add(const std::vector<std::string>& list, std::size_t index);
    // The index of the first recorded entry equal to text ignoring case, or -1.
    std::ptrdiff_t Find(const std::vector<std::string>& list, std::string_view text) const;

private:
    struct Slot {
        std::uint32_t Hash = 0;
        std::uint32_t EntryPlusOne = 0;  // 0: empty
    };
    void Grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// A hash of the text as FoldCase would fold it, computed without a copy.
std::uint32_t FoldedHash(std::string_view text);
// SameTextIgnoringCase without a copy.
bool FoldedEqual(std::string_view a, std::string_view b);

}  // namespace kirune
