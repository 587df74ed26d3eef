// A script as the editor holds it, read as code page 932 bytes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lsp/document.h"

#include <algorithm>

#include "platform/encoding.h"

namespace kirune::lsp {

namespace {

// Where each line of a text starts and how long it is, lines ending at CR, LF or CR LF.
std::vector<std::pair<std::size_t, std::size_t>> SplitLines(std::string_view text)
{
    // Each CR, LF or CR LF ends one line, and the text after the last break is always added as a
    // final line, so "a\n" gives (0,1) and (2,0), and an empty text gives one empty line.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(start, i - start);
        // A CR directly followed by LF counts as one break: "a\r\nb" gives (0,1) and (3,1).
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.emplace_back(start, text.size() - start);
    return lines;
}

// The code units one character takes in the editor's unit, and its code page 932 bytes.
struct CharacterSize {
    // Bytes the character takes in the UTF-8 line. A sequence cut short at the line's end counts
    // only the bytes present.
    std::size_t Utf8 = 1;
    // Editor units the character takes: its UTF-8 bytes, or 1 or 2 UTF-16 code units.
    std::size_t Column = 1;
    std::size_t Cp932 = 1;
    bool Storable = true;
};

CharacterSize SizeAt(std::string_view line, std::size_t at, PositionUnit unit)
{
    const auto lead = static_cast<unsigned char>(line[at]);
    // An ASCII byte is one of every unit and always storable, which the defaults give.
    if (lead < 0x80) return {};
    CharacterSize size;
    // Clamped so that a lead byte near the line's end never takes the substring past it.
    size.Utf8 = std::min(Utf8SequenceLength(lead), line.size() - at);
    // In UTF-16, only a four-byte UTF-8 sequence needs two code units (a surrogate pair). A stray
    // byte counts as one.
    size.Column = unit == PositionUnit::Utf8 ? size.Utf8 : (size.Utf8 == 4 ? 2 : 1);
    const std::string cp932 = Utf8ToCp932(line.substr(at, size.Utf8));
    size.Cp932 = cp932.size();
    // A non-ASCII character whose conversion is exactly "?" counts as one code page 932 cannot
    // hold.
    size.Storable = cp932 != "?";
    return size;
}

}  // namespace

std::size_t Utf8OffsetOf(std::string_view text, std::size_t line, std::size_t column, PositionUnit unit)
{
    std::size_t at = 0;
    // Skips whole lines first. Running out of breaks before the wanted line gives the text's end.
    for (std::size_t seen = 0; seen < line; ++seen) {
        const std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) return text.size();
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    std::size_t columns = 0;
    // Stopping at a break makes a column past the line's end land on that end, not on the next
    // line.
    while (at < text.size() && columns < column && text[at] != '\r' && text[at] != '\n') {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = std::min(Utf8SequenceLength(lead), text.size() - at);
        columns += unit == PositionUnit::Utf8 ? length : (length == 4 ? 2 : 1);
        at += length;
    }
    return at;
}

std::size_t Utf8SequenceLength(unsigned char lead)
{
    // Lead bytes F0–F7 start four bytes, E0–EF three, C0–DF two. F8 and above, and 80–BF, count as
    // one, so 0xE3 gives 3.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// cp932_ is built from the member utf8_, not the moved-from argument; this relies on utf8_ being
// declared before cp932_.
Document::Document(std::string utf8, int version) : utf8_(std::move(utf8)), cp932_(Utf8ToCp932(utf8_)), version_(version)
{
    // Line breaks are ASCII and stay where they are in both texts, so the two splits agree.
    const auto utf8Lines = SplitLines(utf8_);
    const auto cp932Lines = SplitLines(cp932_);
    lines_.resize(utf8Lines.size());
    cp932Lines_.resize(utf8Lines.size());
    for (std::size_t i = 0; i < utf8Lines.size(); ++i) {
        // If the code page 932 split has fewer lines, each missing line is an empty span at the
        // end of cp932_.
        const auto [cpStart, cpLength] = i < cp932Lines.size() ? cp932Lines[i] : std::pair<std::size_t, std::size_t>{cp932_.size(), 0};
        lines_[i] = {utf8Lines[i].first, utf8Lines[i].second, cpStart, cpLength};
        cp932Lines_[i] = std::string_view(cp932_).substr(cpStart, cpLength);
    }
}

std::string_view Document::Utf8Line(std::size_t line) const
{
    // An out-of-range line reads as empty, so the position methods give 0 for it.
    if (line >= lines_.size()) return {};
    return std::string_view(utf8_).substr(lines_[line].Utf8Start, lines_[line].Utf8Length);
}

std::string_view Document::Cp932Line(std::size_t line) const
{
    return line < cp932Lines_.size() ? cp932Lines_[line] : std::string_view();
}

std::size_t Document::ToByte(std::size_t line, std::size_t column, PositionUnit unit) const
{
    const std::string_view text = Utf8Line(line);
    std::size_t at = 0;
    std::size_t columns = 0;
    std::size_t bytes = 0;
    // For "aあb" in UTF-16 at column 2: 'a' adds 1 byte and 'あ' adds 2, so the result is 3. A
    // column past the end gives the line's whole byte length.
    while (at < text.size() && columns < column) {
        const CharacterSize size = SizeAt(text, at, unit);
        at += size.Utf8;
        columns += size.Column;
        bytes += size.Cp932;
    }
    return bytes;
}

std::size_t Document::ToColumn(std::size_t line, std::size_t byte, PositionUnit unit) const
{
    const std::string_view text = Utf8Line(line);
    std::size_t at = 0;
    std::size_t columns = 0;
    std::size_t bytes = 0;
    // A byte offset inside a double-byte character rounds up to the column after it. In "aあb",
    // byte 2 gives column 2.
    while (at < text.size() && bytes < byte) {
        const CharacterSize size = SizeAt(text, at, unit);
        at += size.Utf8;
        columns += size.Column;
        bytes += size.Cp932;
    }
    return columns;
}

std::size_t Document::ColumnCount(std::size_t line, PositionUnit unit) const
{
    // SIZE_MAX makes ToColumn walk to the line's end.
    return ToColumn(line, SIZE_MAX, unit);
}

std::vector<Document::Unstorable> Document::UnstorableCharacters(std::size_t line, PositionUnit unit) const
{
    std::vector<Unstorable> found;
    const std::string_view text = Utf8Line(line);
    const std::string_view bytes = Cp932Line(line);
    // Only a line whose conversion brought in more "?" than it had can hold one.
    if (std::count(bytes.begin(), bytes.end(), '?') == std::count(text.begin(), text.end(), '?')) return found;
    std::size_t at = 0;
    std::size_t columns = 0;
    while (at < text.size()) {
        const CharacterSize size = SizeAt(text, at, unit);
        // Column and Width are in the editor's unit, so a four-byte character is 2 wide in UTF-16.
        if (!size.Storable) found.push_back({columns, size.Column, std::string(text.substr(at, size.Utf8))});
        at += size.Utf8;
        columns += size.Column;
    }
    return found;
}

}  // namespace kirune::lsp
