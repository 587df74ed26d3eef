// Code page 932 <-> UTF-8 through tables generated at build time from glibc's "CP932" (the Microsoft
// mapping), so every platform converts the same text to the same bytes without a converter of its own.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/encoding.h"

#include "platform/cp932/cp932_table.h"

#include <algorithm>
#include <cstddef>

namespace kirune {

namespace {

namespace table = cp932_table;

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

unsigned char ByteAt(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]);
}

// How many bytes an unconvertible sequence at i takes up, at least 1: a whole character, or the
// lead byte and the continuation bytes that follow it. A sequence cut off by the end of the text
// takes only its first byte.
std::size_t SkipLength(std::string_view text, std::size_t i)
{
    const unsigned char b = ByteAt(text, i);
    std::size_t length = 1;
    if (b >= 0xF0 && b <= 0xF4) length = 4;
    else if (b >= 0xE0) length = 3;
    else if (b >= 0xC2 && b <= 0xDF) length = 2;
    if (length > text.size() - i) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((ByteAt(text, i + k) & 0xC0) != 0x80) return k;
    }
    return length;
}

// The well-formed UTF-8 character at i and its length, or a length of 0: overlong forms, surrogates
// and values beyond U+10FFFF are not characters.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c)
{
    const unsigned char b = ByteAt(text, i);
    std::size_t length = 0;
    char32_t least = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (length > text.size() - i) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = ByteAt(text, i + k);
        if ((next & 0xC0) != 0x80) return 0;
        c = c << 6 | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

// The code page form of c (a single byte below 0x100), or -1 when it has none.
int Encode(char32_t c)
{
    if (c >= table::kNoCharacter) return -1;
    const char16_t* const end = table::kEncodeFrom + table::kEncodeCount;
    const char16_t* const found = std::lower_bound(table::kEncodeFrom, end, static_cast<char16_t>(c));
    if (found == end || *found != c) return -1;
    return table::kEncodeTo[found - table::kEncodeFrom];
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932)
{
    std::string utf8;
    utf8.reserve(cp932.size() * 3 / 2 + 8);
    for (std::size_t i = 0; i < cp932.size();) {
        const unsigned char b = ByteAt(cp932, i);
        char16_t c = table::kDecodeSingle[b];
        std::size_t length = 1;
        const int lead = table::LeadSlot(b);
        if (lead >= 0 && i + 1 < cp932.size()) {
            const int trail = table::TrailSlot(ByteAt(cp932, i + 1));
            if (trail >= 0) {
                c = table::kDecodeDouble[static_cast<std::size_t>(lead * table::kTrailCount + trail)];
                if (c != table::kNoCharacter) length = 2;
            }
        }
        // A byte that starts no character stands alone for U+FFFD; the next byte starts afresh.
        AppendUtf8(utf8, c == table::kNoCharacter ? U'\uFFFD' : c);
        i += length;
    }
    return utf8;
}

std::string Utf8ToCp932(std::string_view utf8)
{
    std::string cp932;
    cp932.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // A run of ASCII is the same bytes in both.
        std::size_t ascii = i;
        while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
        if (ascii > i) {
            cp932.append(utf8.substr(i, ascii - i));
            i = ascii;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(utf8, i, c);
        if (length == 0) {
            cp932 += '?';
            i += SkipLength(utf8, i);
            continue;
        }
        i += length;
        if (c >= table::kDroppedFirst && c <= table::kDroppedLast) continue;
        const int code = Encode(c);
        if (code < 0) {
            cp932 += '?';
        } else {
            if (code > 0xFF) cp932 += static_cast<char>(code >> 8);
            cp932 += static_cast<char>(code & 0xFF);
        }
    }
    return cp932;
}

std::size_t Cp932SizeOfUtf8Prefix(std::string_view utf8, std::size_t characters)
{
    // A character starts at every byte that is not a continuation byte (10xxxxxx).
    std::size_t end = 0;
    for (std::size_t seen = 0; end < utf8.size(); ++end) {
        if ((static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue;
        if (seen == characters) break;
        ++seen;
    }
    return Utf8ToCp932(utf8.substr(0, end)).size();
}

}  // namespace kirune
