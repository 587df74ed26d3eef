// A script as the editor holds it: Unicode text (UTF-8 here) whose lines are read as the code
// page 932 bytes the file will hold, with positions converted between the editor's columns
// (UTF-16 code units, or UTF-8 bytes when the client offers them) and those bytes.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kirune::lsp {

enum class PositionUnit { Utf16, Utf8 };

class Document {
public:
    Document() = default;
    Document(std::string utf8, int version);

    int Version() const { return version_; }
    const std::string& Utf8() const { return utf8_; }
    // The whole text in code page 932, as it would be saved.
    const std::string& Cp932() const { return cp932_; }
    // Lines end at CR, LF or CR LF, as the player splits them; a break at the end adds an empty
    // last line here, where the editor's cursor can stand.
    std::size_t LineCount() const { return lines_.size(); }
    std::string_view Utf8Line(std::size_t line) const;
    std::string_view Cp932Line(std::size_t line) const;
    // The code page 932 lines, for the analysis.
    const std::vector<std::string_view>& Cp932Lines() const { return cp932Lines_; }

    // An editor column of a line (clamped to its end) as a byte offset of its code page 932 text.
    std::size_t ToByte(std::size_t line, std::size_t column, PositionUnit unit) const;
    // A byte offset of a line's code page 932 text as an editor column.
    std::size_t ToColumn(std::size_t line, std::size_t byte, PositionUnit unit) const;
    // The editor's length of a line.
    std::size_t ColumnCount(std::size_t line, PositionUnit unit) const;

    // Where in a line's editor columns stand characters that code page 932 cannot store.
    struct Unstorable {
        std::size_t Column = 0;
        std::size_t Width = 0;
        std::string Character;  // UTF-8
    };
    std::vector<Unstorable> UnstorableCharacters(std::size_t line, PositionUnit unit) const;

private:
    struct LineSpan {
        std::size_t Utf8Start = 0;
        std::size_t Utf8Length = 0;
        std::size_t Cp932Start = 0;
        std::size_t Cp932Length = 0;
    };
    std::string utf8_;
    std::string cp932_;
    int version_ = 0;
    std::vector<LineSpan> lines_;
    std::vector<std::string_view> cp932Lines_;
};

// The byte offset in a UTF-8 text of an editor's position (line, column), lines ending at CR, LF
// or CR LF; a position past a line's end is its end, one past the last line the text's end.
std::size_t Utf8OffsetOf(std::string_view text, std::size_t line, std::size_t column, PositionUnit unit);

// The length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead);

}  // namespace kirune::lsp
