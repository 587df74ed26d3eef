// Telling a script saved as UTF-8 from one in code page 932.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/utf8_check.h"

namespace kirune {

std::string ShellWord(const std::string& word)
{
    // An empty word is not plain, so it comes out as '' and still reads back as one empty word.
    const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's gives
    // 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::size_t Utf8CharacterLength(std::string_view bytes)
{
    if (bytes.empty()) return 0;
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b < 0x80) return 1;
    std::size_t length = 0;
    // The narrowed second-byte ranges below shut out overlong three- and four-byte forms (E0, F0),
    // surrogates (ED) and values past U+10FFFF (F4).
    unsigned low = 0x80;
    unsigned high = 0xBF;  // the range of the second byte
    // 0xC0, 0xC1 and 0xF5 and above fall to the last branch and give 0, because they only start
    // overlong forms or values past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
    }
    return length;
}

bool IsUtf8BeyondAscii(std::string_view bytes)
{
    bool beyondAscii = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = Utf8CharacterLength(bytes.substr(i));
        if (length == 0) return false;
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    return beyondAscii;
}

std::string ConvertedScriptPath(const std::string& path)
{
    const std::size_t name = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot must lie in the last name and must not begin it: "a.b/story" gives "a.b/story-sjis"
    // and ".profile" gives ".profile-sjis".
    const bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name + 1);
    if (!hasExtension) return path + "-sjis";
    return path.substr(0, dot) + "-sjis" + path.substr(dot);
}

std::string ConvertCommand(const std::string& path)
{
    return "kirune-run --convert " + ShellWord(path) + " " + ShellWord(ConvertedScriptPath(path));
}

std::string Utf8ScriptNote(const std::string& path)
{
    return "'" + path + "' looks like UTF-8, not Shift-JIS: it plays as its bytes say, so its text beyond ASCII shows garbled; convert it with: " + ConvertCommand(path);
}

}  // namespace kirune
