// The table-driven code page 932 codec against glibc's iconv: every one- and two-byte code towards
// UTF-8, every Unicode scalar value towards the code page, malformed UTF-8, and random mixtures,
// each compared byte for byte with what an iconv loop with the same error readings gives.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kirune {
namespace {

// The reference: glibc's CP932 through iconv. An unconvertible sequence gives one replacement and is
// skipped by one byte (towards UTF-8) or by one UTF-8 character or malformed run (towards CP932).
class IconvReference {
public:
    IconvReference(const char* to, const char* from, std::string replacement, bool skipUtf8Character)
        : handle_(iconv_open(to, from)), replacement_(std::move(replacement)), skipUtf8Character_(skipUtf8Character)
    {
    }
    ~IconvReference() { iconv_close(handle_); }
    IconvReference(const IconvReference&) = delete;
    IconvReference& operator=(const IconvReference&) = delete;

    bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }

    std::string Convert(std::string_view input)
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string output;
        char buffer[256];
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            output += replacement_;
            const std::size_t step = skipUtf8Character_ ? Utf8Skip(in, inLeft) : 1;
            in += step;
            inLeft -= step;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return output;
    }

private:
    static std::size_t Utf8Skip(const char* p, std::size_t left)
    {
        const auto b = static_cast<unsigned char>(*p);
        std::size_t length = 1;
        if (b >= 0xF0 && b <= 0xF4) length = 4;
        else if (b >= 0xE0) length = 3;
        else if (b >= 0xC2 && b <= 0xDF) length = 2;
        if (length > left) return 1;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
        }
        return length;
    }

    iconv_t handle_;
    std::string replacement_;
    bool skipUtf8Character_;
};

std::string Hex(std::string_view bytes)
{
    std::string text;
    char digits[4];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(c));
        text += digits;
    }
    return text;
}

std::string Utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
        out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

class Cp932CodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(toUtf8_.IsOpen());
        ASSERT_TRUE(toCp932_.IsOpen());
    }

    // Both directions of one input against the reference; false (with one failure recorded) on a difference.
    bool DecodesAsIconv(std::string_view cp932)
    {
        const std::string expected = toUtf8_.Convert(cp932);
        const std::string actual = Cp932ToUtf8(cp932);
        if (actual != expected) {
            ADD_FAILURE() << "Cp932ToUtf8(" << Hex(cp932) << ") gives " << Hex(actual) << "where iconv gives " << Hex(expected);
            return false;
        }
        return EncodesAsIconv(actual);
    }

    bool EncodesAsIconv(std::string_view utf8)
    {
        const std::string expected = toCp932_.Convert(utf8);
        const std::string actual = Utf8ToCp932(utf8);
        if (actual != expected) {
            ADD_FAILURE() << "Utf8ToCp932(" << Hex(utf8) << ") gives " << Hex(actual) << "where iconv gives " << Hex(expected);
            return false;
        }
        return true;
    }

    IconvReference toUtf8_{"UTF-8", "CP932", "\xEF\xBF\xBD", false};
    IconvReference toCp932_{"CP932", "UTF-8", "?", true};
};

constexpr int kMaxFailures = 10;

// Every single byte and every pair (a lead byte with each trail, and two single bytes), and the UTF-8
// each gives converted back.
TEST_F(Cp932CodecTest, EveryOneAndTwoByteCodeDecodesAndRoundTripsAsIconv)
{
    int failures = 0;
    for (unsigned code = 0; code <= 0xFFFF && failures < kMaxFailures; ++code) {
        const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        if (code <= 0xFF && !DecodesAsIconv(std::string_view(bytes + 1, 1))) ++failures;
        if (!DecodesAsIconv(std::string_view(bytes, 2))) ++failures;
    }
}

// Every Unicode scalar value, alone and between ASCII letters; the one-way mappings included.
TEST_F(Cp932CodecTest, EveryScalarValueEncodesAsIconv)
{
    int failures = 0;
    for (char32_t c = 0; c <= 0x10FFFF && failures < kMaxFailures; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string utf8 = Utf8(c);
        if (!EncodesAsIconv(utf8)) ++failures;
        if (c <= 0xFFFF && !EncodesAsIconv("a" + utf8 + "z")) ++failures;
    }
}

// Malformed UTF-8: every one- and two-byte string, and three- and four-byte strings of bytes chosen
// around the boundaries (overlong forms, surrogates, values beyond U+10FFFF, cut-off characters).
TEST_F(Cp932CodecTest, MalformedUtf8EncodesAsIconv)
{
    int failures = 0;
    for (unsigned code = 0; code <= 0xFFFF && failures < kMaxFailures; ++code) {
        const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        if (code <= 0xFF && !EncodesAsIconv(std::string_view(bytes + 1, 1))) ++failures;
        if (!EncodesAsIconv(std::string_view(bytes, 2))) ++failures;
    }
    const std::vector<unsigned char> edges = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                              0xC1, 0xC2, 0xDF, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF};
    for (const unsigned char a : edges) {
        for (const unsigned char b : edges) {
            for (const unsigned char c : edges) {
                const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                if (!EncodesAsIconv(three) && ++failures >= kMaxFailures) return;
                for (const unsigned char d : edges) {
                    if (!EncodesAsIconv(three + static_cast<char>(d)) && ++failures >= kMaxFailures) return;
                }
            }
        }
    }
}

// Random mixtures of characters, lead bytes and stray bytes, in both directions.
TEST_F(Cp932CodecTest, RandomTextConvertsAsIconv)
{
    std::mt19937 random(932);
    std::uniform_int_distribution<int> length(1, 16);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::vector<std::string> pieces = {"a", "\xEF\xBD\xB1", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "\xE2\x80\x94", "\xC2\xA5",
                                             "\xF3\xA0\x80\x81", "\x81", "\xE3", "\xE3\x81", "\xED\xA0\x80", "\xC0\xAF"};
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    int failures = 0;
    for (int i = 0; i < 20000 && failures < kMaxFailures; ++i) {
        std::string cp932;
        std::string utf8;
        for (int n = length(random); n > 0; --n) {
            cp932 += static_cast<char>(byte(random));
            utf8 += pieces[piece(random)];
        }
        if (!DecodesAsIconv(cp932)) ++failures;
        if (!EncodesAsIconv(utf8)) ++failures;
    }
}

// The readings scripts and transcripts rely on, spelled out.
TEST(Cp932CodecReadingsTest, DecidedReadings)
{
    struct Case {
        std::string cp932;
        std::string utf8;
    };
    const Case decoding[] = {
        {"\x80\xA0\xFD\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\x81\x0A", "\xEF\xBF\xBD\n"},                        // a lead byte before a byte that is no trail
        {"\x85\x81\x40", "\xEF\xBF\xBD\xE3\x80\x80"},          // an unassigned pair skips one byte only
        {"\xF0\x40", "\xEE\x80\x80"},                          // the user-defined area: private use
        {"\x5C\x7E\xA1", "\\~\xEF\xBD\xA1"},
    };
    for (const Case& c : decoding) EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << Hex(c.cp932);

    const Case encoding[] = {
        {"\x5C", "\xC2\xA5"},            // U+00A5 one way
        {"\x7E", "\xE2\x80\xBE"},        // U+203E one way
        {"\x81\x5C", "\xE2\x80\x94"},    // U+2014 one way
        {"\x81\x60", "\xE3\x80\x9C"},    // U+301C one way
        {"\x81\x7C", "\xE2\x88\x92"},    // U+2212 one way
        {"\x81\x91", "\xC2\xA2"},        // U+00A2 one way
        {"a?z", "a\xF0\x9F\x98\x80z"},  // no code page form
        {"a?z", "a\xE3\x81z"},           // a cut-off character is one "?"
        {"a??", "a\xE3\x81"},            // ... but at the very end each byte is
        {"??", "\xC0\xAF"},              // an overlong form: one "?" per byte
        {"ab", "a\xF3\xA0\x80\x81" "b"},  // language tags vanish
    };
    for (const Case& c : encoding) EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << Hex(c.utf8);
}

}  // namespace
}  // namespace kirune
