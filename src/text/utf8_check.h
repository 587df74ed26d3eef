// Telling a script saved as UTF-8 from one in code page 932, for the notes that say so.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kirune {

// The length of the well-formed UTF-8 character at the start of bytes (1 for ASCII), or 0 when
// the bytes there are no UTF-8 character.
std::size_t Utf8CharacterLength(std::string_view bytes);

// True for bytes that are well-formed UTF-8 and hold at least one character beyond ASCII. Text
// in code page 932 almost never is: its double-byte characters break the UTF-8 patterns.
bool IsUtf8BeyondAscii(std::string_view bytes);

// The script's lines, each checked on its own (line breaks are ASCII in both encodings).
template <class Lines>
bool LinesLookLikeUtf8(const Lines& lines)
{
    bool beyondAscii = false;
    for (const std::string_view line : lines) {
        bool ascii = true;
        for (const char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) continue;
        if (!IsUtf8BeyondAscii(line)) return false;
        beyondAscii = true;
    }
    return beyondAscii;
}

// The file name kirune-run --convert is told to write a UTF-8 script's Shift-JIS copy to: the
// same folder and name, "-sjis" before the extension ("story.txt" gives "story-sjis.txt").
std::string ConvertedScriptPath(const std::string& path);

// A word as a POSIX shell reads it back unchanged: in single quotes unless it needs none. For
// the commands that notes give, ready to paste.
std::string ShellWord(const std::string& word);

// The command that converts the script at path, ready to paste into a shell.
std::string ConvertCommand(const std::string& path);

// What the player and the runner say once when the script at path looks like UTF-8 (without the
// program's name).
std::string Utf8ScriptNote(const std::string& path);

}  // namespace kirune
