// Byte-string routines on code page 932 text.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text.h"

#include <algorithm>

#include "text/folded_index.h"

namespace kirune {

// Each range moves only the trail byte, so the lead byte stays put and a folded text splits into
// characters at the same places as the unfolded one; FoldCase and FoldedEqual rely on that. For
// example 0x8281 (lead 0x82, trail 0x81) becomes 0x8260.
unsigned FoldDoubleByte(unsigned code)
{
    if (code >= 0x8281 && code <= 0x829A) return code - 0x21;  // full-width a-z
    if (code >= 0x83BF && code <= 0x83D6) return code - 0x20;  // Greek small letters
    if (code >= 0x8470 && code <= 0x847E) return code - 0x30;  // Cyrillic small letters, first part
    if (code >= 0x8480 && code <= 0x8491) return code - 0x31;  // ... the rest, past the unused trail 0x7F
    return code;
}

std::string TrimBlanks(std::string_view s)
{
    return std::string(TrimBlanksView(s));
}

TextIndex TextPos(std::string_view sub, std::string_view s, CodePage codePage)
{
    if (sub.empty() || s.empty()) return 0;
    // charStart is always the start of a character; scanning on from it tells whether a
    // candidate found further right begins on a trail byte.
    std::size_t charStart = 0;
    std::size_t from = 0;
    // charStart only moves forward, because each later find starts past the last candidate. For s
    // = 0x83 0x5C and sub = 0x5C, the hit at 1 lies inside the character that starts at 0.
    // charStart jumps to 2, the search resumes from 2 and finds nothing, so the result is 0.
    while (true) {
        std::size_t found = s.find(sub, from);
        if (found == std::string_view::npos) return 0;
        while (charStart < found) {
            // A lead byte in the last place counts as one byte, so charStart never steps past the
            // end of s.
            charStart += (IsLeadByte(static_cast<unsigned char>(s[charStart]), codePage) && charStart + 1 < s.size()) ? 2 : 1;
        }
        if (charStart == found) return static_cast<TextIndex>(found) + 1;
        from = found + 1;
    }
}

std::string CopyText(std::string_view s, TextIndex index, TextIndex count)
{
    return std::string(CopyView(s, index, count));
}

std::string_view CopyView(std::string_view s, TextIndex index, TextIndex count)
{
    const auto length = static_cast<TextIndex>(s.size());
    if (index < 1) index = 1;
    if (s.empty() || index > length || count <= 0) return {};
    // For s = "abc", index 2 and count 10, available is 2 and the view is "bc".
    const TextIndex available = length - index + 1;
    return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(std::min(count, available)));
}

std::string UpperText(std::string_view s, CodePage codePage)
{
    std::string result(s);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const auto b = static_cast<unsigned char>(result[i]);
        if (IsLeadByte(b, codePage)) {
            // The trail byte is skipped because it can fall in 'a'-'z' and must stay unchanged.
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            result[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return result;
}

std::string FoldCase(std::string_view s, CodePage codePage)
{
    std::string result(s);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const auto b = static_cast<unsigned char>(result[i]);
        if (IsLeadByte(b, codePage) && i + 1 < result.size()) {
            const unsigned code = FoldDoubleByte(b << 8 | static_cast<unsigned char>(result[i + 1]));
            result[i] = static_cast<char>(code >> 8);
            result[i + 1] = static_cast<char>(code & 0xFF);
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            result[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return result;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b, CodePage codePage)
{
    return FoldedEqual(a, b, codePage);
}

std::ptrdiff_t FindListEntry(const std::vector<std::string>& list, std::string_view s, CodePage codePage)
{
    // The explicit template argument picks the template from the header instead of this overload,
    // so the call does not recurse into itself.
    return FindListEntry<std::vector<std::string>>(list, s, codePage);
}

}  // namespace kirune
