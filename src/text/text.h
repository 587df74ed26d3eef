// Byte-string routines on code page 932 text: trimming, double-byte aware search and copy, case folding.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kirune {

// The system's code page: double-byte Japanese, or a single-byte one in which no byte is a lead
// byte. Whoever reads text knows which one it is on and hands it to the routines below; the
// application holds the system's.
enum class CodePage { Japanese932, SingleByte };

// Positions in a text are 1-based; 0 means "none".
using TextIndex = std::ptrdiff_t;

// s without the bytes below 33 at its start and end.
std::string TrimBlanks(std::string_view s);
// The same, as a view into s.
inline std::string_view TrimBlanksView(std::string_view s)
{
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) < 33) ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) < 33) --last;
    return s.substr(first, last - first);
}

// True for the first byte of a double-byte character (0x81-0x9F and 0xE0-0xFC on code page 932).
inline bool IsLeadByte(unsigned char b, CodePage codePage)
{
    return codePage == CodePage::Japanese932 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
}

// Position of the first occurrence of sub in s that does not begin on the second byte of a
// double-byte character; 0 when there is none or when either text is empty.
TextIndex TextPos(std::string_view sub, std::string_view s, CodePage codePage);

// count bytes of s from position index; an index below 1 counts as 1 without shortening count.
std::string CopyText(std::string_view s, TextIndex index, TextIndex count);
// The same bytes as CopyText, as a view into s.
std::string_view CopyView(std::string_view s, TextIndex index, TextIndex count);

// s with a-z upper-cased; double-byte characters are left alone, so the length never changes.
std::string UpperText(std::string_view s, CodePage codePage);

// s folded for comparisons that ignore letter case: a-z, and on code page 932 also the
// full-width Latin, Greek and Cyrillic small letters, become their capitals.
std::string FoldCase(std::string_view s, CodePage codePage);

// The capital of a double-byte character (lead byte << 8 | trail byte), or the character itself.
unsigned FoldDoubleByte(unsigned code);

// True when a and b are equal ignoring letter case by the rule of FoldCase.
bool SameTextIgnoringCase(std::string_view a, std::string_view b, CodePage codePage);

// Index of the first entry equal to s ignoring letter case, searched from 0; -1 when there is none.
std::ptrdiff_t FindListEntry(const std::vector<std::string>& list, std::string_view s, CodePage codePage);
// The same search in any list of texts with size() and [].
template <class List>
std::ptrdiff_t FindListEntry(const List& list, std::string_view s, CodePage codePage)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (SameTextIgnoringCase(list[i], s, codePage)) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

}  // namespace kirune
