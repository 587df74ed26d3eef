// The loaded script: its bytes in one buffer and where each line starts.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/script_lines.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <limits>

namespace kirune {

namespace {

constexpr std::uint64_t kNarrowLimit = std::numeric_limits<std::uint32_t>::max();

// The script is scanned eight bytes at a time: a line break is one byte in about fifteen.
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kOnes = 0x0101010101010101u;

std::uint64_t Word(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The number of bytes flagged in a mask of top bits, without a popcount instruction, which
// not every x86-64 has.
std::size_t Flagged(std::uint64_t mask)
{
    return static_cast<std::size_t>(((mask >> 7) * kOnes) >> 56);
}

// The top bit of every byte of word that equals c, and no other bit.
std::uint64_t BytesEqual(std::uint64_t word, char c)
{
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace

std::string_view ScriptLineList::operator[](std::size_t index) const
{
    assert(index < lineCount_ && "script line index out of range");
    const std::size_t start = Start(index);
    std::size_t stop = index + 1 < lineCount_ ? Start(index + 1) : textEnd_;
    // Take off the line break: LF, CR, or CR LF. A CR in front of an LF belongs to the same break
    // only when it is not before the line's own start, where it ended the line before.
    if (stop > start) {
        if (bytes_[stop - 1] == '\n') {
            --stop;
            if (stop > start && bytes_[stop - 1] == '\r') --stop;
        } else if (bytes_[stop - 1] == '\r') {
            --stop;
        }
    }
    return std::string_view(bytes_).substr(start, stop - start);
}

void ScriptLineList::AddStart(std::size_t start)
{
    if (wideStarts_.empty() && std::uint64_t{start} <= kNarrowLimit) {
        starts_.push_back(static_cast<std::uint32_t>(start));
    } else {
        if (wideStarts_.empty()) wideStarts_.assign(starts_.begin(), starts_.end());
        starts_.clear();
        starts_.shrink_to_fit();
        wideStarts_.push_back(start);
    }
    ++lineCount_;
}

void ScriptLineList::push_back(std::string_view line)
{
    assert(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos && "a line holds no line break and no NUL");
    bytes_.resize(textEnd_);
    // The last line may have ended with the text itself; it gets a line break of its own.
    if (!bytes_.empty() && bytes_.back() != '\n' && bytes_.back() != '\r') bytes_.push_back('\n');
    const std::size_t start = bytes_.size();
    bytes_.append(line);
    bytes_.push_back('\n');
    textEnd_ = bytes_.size();
    AddStart(start);
}

ScriptLineList ScriptLineList::Split(std::string bytes)
{
    ScriptLineList list;
    list.bytes_ = std::move(bytes);
    const char* const text = list.bytes_.data();
    const void* nul = std::memchr(text, '\0', list.bytes_.size());
    const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : list.bytes_.size();
    list.textEnd_ = end;

    // Two passes over the bytes: the first counts the lines, so that the index is sized once and
    // never grows; the second records where each starts. A line ends at LF, at CR LF, or at a CR
    // that no LF follows: there are as many line ends as LFs and CRs less the CR LF pairs.
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 9 <= end; i += 8) {
        const std::uint64_t word = Word(text + i);
        const std::uint64_t cr = BytesEqual(word, '\r');
        count += Flagged(BytesEqual(word, '\n')) + Flagged(cr) - Flagged(cr & BytesEqual(Word(text + i + 1), '\n'));
    }
    for (; i < end; ++i) {
        const char c = text[i];
        count += static_cast<std::size_t>(c == '\n') + static_cast<std::size_t>(c == '\r' && (i + 1 == end || text[i + 1] != '\n'));
    }
    if (end > 0 && text[end - 1] != '\n' && text[end - 1] != '\r') ++count;

    const bool wide = std::uint64_t{end} > kNarrowLimit;
    if (wide) list.wideStarts_.resize(count);
    else list.starts_.resize(count);
    std::size_t line = 0;
    auto record = [&](std::size_t start) {
        if (wide) list.wideStarts_[line++] = start;
        else list.starts_[line++] = static_cast<std::uint32_t>(start);
    };
    std::size_t lineStart = 0;
    // A break at j ends the line begun at lineStart; the LF of a CR LF comes up once the CR has
    // taken it, behind lineStart, and is passed over.
    auto lineBreak = [&](std::size_t j) {
        if (j < lineStart) return;
        record(lineStart);
        lineStart = text[j] == '\r' && j + 1 < end && text[j + 1] == '\n' ? j + 2 : j + 1;
    };
    for (i = 0; i + 8 <= end; i += 8) {
        const std::uint64_t word = Word(text + i);
        for (std::uint64_t breaks = BytesEqual(word, '\n') | BytesEqual(word, '\r'); breaks != 0; breaks &= breaks - 1) {
            lineBreak(i + static_cast<std::size_t>(std::countr_zero(breaks)) / 8);
        }
    }
    for (; i < end; ++i) {
        if (text[i] == '\n' || text[i] == '\r') lineBreak(i);
    }
    if (lineStart < end) record(lineStart);
    assert(line == count && "the two passes over the script disagree");
    list.lineCount_ = count;
    return list;
}

bool operator==(const ScriptLineList& a, const ScriptLineList& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool operator==(const ScriptLineList& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace kirune
