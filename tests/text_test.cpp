// The byte-string routines, on both code pages.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "platform/encoding.h"
#include "text/folded_index.h"
#include "text/text.h"

namespace kirune {
namespace {

constexpr CodePage kJapanese = CodePage::Japanese932;
constexpr CodePage kSingleByte = CodePage::SingleByte;

TEST(TextTest, TrimBlanksRemovesBytesBelow33AtBothEndsOnly)
{
    EXPECT_EQ(TrimBlanks(" \t\r\n\x01" "a \t b\x1f "), "a \t b");
    EXPECT_EQ(TrimBlanks(" \t\x1f\x7f"), "\x7f");  // 0x7F is not below 33
    EXPECT_EQ(TrimBlanks(" \t\x01\x1f"), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks("\x82\xa0"), "\x82\xa0");  // high bytes stay
}

TEST(TextTest, LeadBytesFollowTheCodePage)
{
    for (int b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b), kJapanese), lead) << b;
    }
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(b), kSingleByte)) << b;
}

struct TextPosCase {
    const char* sub;
    const char* s;
    TextIndex japanese;
    TextIndex singleByte;
};

TEST(TextTest, TextPosNeverMatchesOnATrailByte)
{
    const TextPosCase cases[] = {
        {"b", "abcb", 2, 2},
        {"%", "", 0, 0},
        {"", "abc", 0, 0},
        {"abcd", "abc", 0, 0},
        {"\x5c", "\x95\x5c\x5c", 3, 2},                 // 0x5C as trail of 0x955C, then a real one
        {"\x40", "\x81\x40", 0, 2},                      // only a trail byte matches
        {"\x81\x40", "\x81\x81\x40", 0, 2},              // the pair starts on a trail byte
        {"\x81\x40", "\x81\x81\x81\x40", 3, 3},          // three lead bytes: the third starts a character
        {"=", "\x82\xa0=", 3, 3},
        {"a", "\x81", 0, 0},                             // a lone lead byte at the end
        {"\x81", "x\x81", 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextPos(c.sub, c.s, kJapanese), c.japanese) << c.s;
        EXPECT_EQ(TextPos(c.sub, c.s, kSingleByte), c.singleByte) << c.s;
    }
}

TEST(TextTest, CopyTextEdgeRules)
{
    struct Case {
        const char* s;
        TextIndex index;
        TextIndex count;
        const char* expected;
    } const cases[] = {
        {"abcdef", 2, 3, "bcd"},
        {"abcdef", 5, 10, "ef"},      // stops at the end
        {"abcdef", 7, 1, ""},         // beyond the end
        {"abcdef", 6, 1, "f"},
        {"abcdef", 0, 2, "ab"},       // index below 1 counts as 1, count not shortened
        {"abcdef", -5, 3, "abc"},
        {"abcdef", 1, 0, ""},
        {"abcdef", 1, -1, ""},
        {"", 1, 5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CopyText(c.s, c.index, c.count), c.expected) << c.s << ' ' << c.index << ' ' << c.count;
}

TEST(TextTest, UpperTextChangesOnlyAToZAndKeepsTheLength)
{
    EXPECT_EQ(UpperText("$cls now 1!", kJapanese), "$CLS NOW 1!");
    // 0x82 0x61 is a full-width letter: its trail byte is no "a".
    EXPECT_EQ(UpperText("\x82\x61x", kJapanese), "\x82\x61X");
    EXPECT_EQ(UpperText("\x82\x61x", kSingleByte), "\x82\x41X");
}

TEST(TextTest, FindListEntryIgnoresCaseOfLettersOnly)
{
    const std::vector<std::string> list = {
        "Start", "start", " start", "\x82\x60",  // full-width A
        "\x83\x9f",                             // Greek capital alpha
        "\x84\x46",                             // Cyrillic capital Yo
        "\x84\x60",                             // Cyrillic capital Ya
        "x\x82\x61",
    };
    EXPECT_EQ(FindListEntry(list, "START", kJapanese), 0);
    EXPECT_EQ(FindListEntry(list, " START", kJapanese), 2);
    EXPECT_EQ(FindListEntry(list, "start ", kJapanese), -1);
    EXPECT_EQ(FindListEntry(list, "\x82\x81", kJapanese), 3);  // full-width small a
    EXPECT_EQ(FindListEntry(list, "\x83\xbf", kJapanese), 4);  // Greek small alpha
    EXPECT_EQ(FindListEntry(list, "\x84\x76", kJapanese), 5);  // Cyrillic small yo
    EXPECT_EQ(FindListEntry(list, "\x84\x91", kJapanese), 6);  // Cyrillic small ya, past the unused trail 0x7F
    EXPECT_EQ(FindListEntry(list, "X\x82\x61", kJapanese), 7);
    EXPECT_EQ(FindListEntry(list, "x\x82\x41", kJapanese), -1);  // a trail byte is not a letter
    EXPECT_EQ(FindListEntry({}, "", kJapanese), -1);
    EXPECT_EQ(FindListEntry({"a", ""}, "", kJapanese), 1);
}

TEST(TextTest, CaseFoldingAgreesWithTheCodePageTable)
{
    // Every folded pair must be the same letter in small and capital form: check through Unicode.
    for (unsigned code = 0x8140; code <= 0x84FF; ++code) {
        const std::string ch{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        const std::string folded = FoldCase(ch, kJapanese);
        if (folded == ch) continue;
        const std::string small = Cp932ToUtf8(ch);
        const std::string capital = Cp932ToUtf8(folded);
        EXPECT_NE(small, capital);
        EXPECT_EQ(small.size(), capital.size());
        EXPECT_EQ(small.find("\xEF\xBF\xBD"), std::string::npos) << std::hex << code;
    }
}

TEST(TextTest, ConversionBetweenCodePage932AndUtf8)
{
    EXPECT_EQ(Cp932ToUtf8("\x82\xa0\x5c\x81\x60"), "\xE3\x81\x82\\\xEF\xBD\x9E");  // あ, backslash, U+FF5E
    EXPECT_EQ(Utf8ToCp932("\xE3\x81\x82"), "\x82\xa0");
    // Bytes that start no character become U+FFFD, and the next byte is read on its own.
    EXPECT_EQ(Cp932ToUtf8("\x85\x40"), "\xEF\xBF\xBD@");
    EXPECT_EQ(Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Cp932ToUtf8("\x80\xa0\xfd"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Characters with no code page 932 form become "?", and so do broken UTF-8 bytes.
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80z"), "a?z");
    EXPECT_EQ(Utf8ToCp932("a\xC3z"), "a?z");
}

TEST(TextTest, CharacterCountsOfUtf8BecomeCodePage932ByteOffsets)
{
    const std::string text = "a\xE3\x81\x82\xF0\x9F\x98\x80z";  // a, あ, an emoji (no code page 932 form), z
    const std::size_t expected[] = {0, 1, 3, 4, 5, 5};
    for (std::size_t characters = 0; characters < std::size(expected); ++characters)
        EXPECT_EQ(Cp932SizeOfUtf8Prefix(text, characters), expected[characters]) << characters << " characters";
}

}  // namespace
}  // namespace kirune

namespace kirune {
namespace {

TEST(FoldedIndexTest, FindsTheFirstEntryEqualIgnoringCase)
{
    // Texts that fold alike must meet in the index whatever their length and mix of bytes.
    const std::vector<std::string> list = {
        "Start", "START", "a longer label with words", "A LONGER LABEL WITH WORDS", "\x82\x81\x82\x60x12345678",
        "\x82\x60\x82\x60X12345678", "", "12345678abcdefgh\x83\xbf", "12345678ABCDEFGH\x83\x9f", "start ",
    };
    FoldedIndex index;
    for (std::size_t i = 0; i < list.size(); ++i) index.Add(list, i, kJapanese);
    const std::vector<std::string> probes = {"start", "A Longer Label With Words", "\x82\x60\x82\x81x12345678", "", "12345678abcdEFGH\x83\xbf",
                                             "START ", "star", "\x82\x61", "12345678abcdefgh\x83\xc0"};
    for (const std::string& probe : probes) {
        EXPECT_EQ(index.Find(list, probe, kJapanese), FindListEntry(list, probe, kJapanese)) << probe;
        EXPECT_EQ(FoldedHash(probe, kJapanese) == FoldedHash(FoldCase(probe, kJapanese), kJapanese), true) << probe;
    }
}

}  // namespace
}  // namespace kirune
