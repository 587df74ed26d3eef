// Conversion between the program's code page 932 bytes and UTF-8, used only at the edges.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kirune {

// Bytes that start no character become U+FFFD, and conversion goes on with the next byte.
std::string Cp932ToUtf8(std::string_view cp932);

// Characters with no code page 932 form become "?"; invalid UTF-8 bytes too.
std::string Utf8ToCp932(std::string_view utf8);

// How many bytes of code page 932 the first `characters` characters of a UTF-8 text take (the
// whole text when it has fewer): input methods count positions in characters.
std::size_t Cp932SizeOfUtf8Prefix(std::string_view utf8, std::size_t characters);

}  // namespace kirune
