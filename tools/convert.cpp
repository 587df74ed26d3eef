// kirune-run --convert: UTF-8 in, Shift-JIS with CR LF out, or nothing and the reasons.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "output_files.h"
#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "text/utf8_check.h"

namespace kirune::run {

namespace {

// Decodes one UTF-8 character whose length was already checked: the lead byte keeps 0x7F >> size
// bits (0x1F, 0x0F or 0x07), each further byte six. "あ" E3 81 82: 3, then 0xC1, then 0x3042.
std::uint32_t CodePoint(std::string_view character)
{
    const auto b = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) return b;
    std::uint32_t value = b & (0x7F >> character.size());
    for (std::size_t k = 1; k < character.size(); ++k) value = value << 6 | (static_cast<unsigned char>(character[k]) & 0x3F);
    return value;
}

// Puts out exactly digits upper-case hex digits, higher ones dropped: Hex(0x3042, 4) is "3042".
std::string Hex(std::uint32_t value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 15];
    return text;
}

}  // namespace

// Checks in, then out, then reads, converts and collects every missing character, and writes only
// when none was found, so a failure leaves out untouched.
int ConvertScript(const std::string& in, const std::string& out, std::FILE* err)
{
    auto complain = [err](const std::string& message) { std::fprintf(err, "kirune-run: %s\n", message.c_str()); };
    if (const auto problem = OpenProblem(in)) {
        complain("cannot read '" + in + "': " + *problem);
        return 2;
    }
    // out is judged before in is read, so a refused target costs no reading.
    if (const auto refusal = RefuseToReplace(out, OutputKind::ShiftJisScript)) {
        complain(*refusal);
        return 2;
    }
    std::string bytes;
    try {
        bytes = ReadWholeFile(in);
    } catch (const EFOpenError&) {
        complain("cannot read '" + in + "': it opens, but reading it failed");
        return 2;
    }
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    std::string converted;
    // The sixteenth is room for the CR bytes added before line ends.
    converted.reserve(text.size() + text.size() / 16);
    std::vector<std::string> missing;
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t i = 0;
    const std::string where = in + ":";
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end; a lone CR or LF also becomes CR LF, so "a\rb" becomes
            // "a\r\nb".
            i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            converted += "\r\n";
            ++line;
            column = 1;
            continue;
        }
        // ASCII bytes pass as they are and count one column each.
        if (static_cast<unsigned char>(c) < 0x80) {
            converted += c;
            ++i;
            ++column;
            continue;
        }
        // A length of 0 means the byte starts no valid UTF-8 character; the whole run stops at the
        // first such byte, since the rest cannot be read as text.
        const std::size_t length = Utf8CharacterLength(text.substr(i));
        if (length == 0) {
            complain(where + std::to_string(line) + ":" + std::to_string(column) + ": the byte 0x" + Hex(static_cast<unsigned char>(c), 2) +
                     " starts no UTF-8 character: the file is not UTF-8 (is it Shift-JIS already?); nothing is written");
            return 1;
        }
        const std::string_view character = text.substr(i, length);
        const std::string sjis = Utf8ToCp932(character);
        // ASCII was handled above, so a "?" here comes only from a character with no Shift-JIS
        // form; conversion goes on so every such character is reported in one pass.
        if (sjis == "?") {
            missing.push_back(where + std::to_string(line) + ":" + std::to_string(column) + ": \"" + std::string(character) + "\" (U+" + Hex(CodePoint(character), CodePoint(character) > 0xFFFF ? 6 : 4) +
                              ") has no Shift-JIS form; replace it");
        }
        converted += sjis;
        i += length;
        ++column;
    }
    // A last line without an end gets CR LF; an empty file stays empty.
    if (!text.empty() && text.back() != '\r' && text.back() != '\n') converted += "\r\n";
    // Every missing character is named, then the count, and nothing is written.
    if (!missing.empty()) {
        for (const std::string& message : missing) complain(message);
        complain(std::to_string(missing.size()) + (missing.size() == 1 ? " character" : " characters") + " cannot be written in Shift-JIS: nothing is written to '" + out + "'");
        return 1;
    }

    // Any exception from WriteOutput becomes message and return value 1.
    try {
        WriteOutput(out, OutputKind::ShiftJisScript, converted);
    } catch (const std::exception& error) {
        complain("cannot write '" + out + "': " + error.what());
        return 1;
    }
    return 0;
}

}  // namespace kirune::run
