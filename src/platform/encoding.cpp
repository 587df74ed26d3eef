// Code page 932 <-> UTF-8 through glibc's iconv, whose "CP932" table is the Microsoft mapping.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/encoding.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace kirune {

namespace {

// One converter per direction, opened on first use and reset before each conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from))
    {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert between code page 932 and UTF-8");
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts input; on a sequence it cannot convert, writes replacement and skips `skip` bytes.
    std::string Convert(std::string_view input, std::string_view replacement, std::size_t skip)
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string output;
        output.reserve(input.size() * 3 / 2 + 8);
        char buffer[4096];
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (result != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: a sequence with no counterpart, or cut off at the end.
            output.append(replacement);
            const std::size_t step = std::min(skip == 0 ? Utf8Length(in, inLeft) : skip, inLeft);
            in += step;
            inLeft -= step;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return output;
    }

private:
    // Length of the UTF-8 character at p, at least 1 (an invalid byte is skipped alone).
    static std::size_t Utf8Length(const char* p, std::size_t left)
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
};

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932)
{
    static Converter converter("UTF-8", "CP932");
    return converter.Convert(cp932, "\xEF\xBF\xBD", 1);
}

std::string Utf8ToCp932(std::string_view utf8)
{
    static Converter converter("CP932", "UTF-8");
    return converter.Convert(utf8, "?", 0);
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
