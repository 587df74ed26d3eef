// The lines of a script's bytes found the plainest way, byte by byte: what every faster splitter
// must agree with. CR, LF and CR LF end a line; a NUL ends the text.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kirune::testing {

inline std::vector<std::string> LinesByWalking(const std::string& bytes)
{
    std::vector<std::string> lines;
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t stop = i;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
        lines.push_back(text.substr(i, stop - i));
        i = stop;
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

}  // namespace kirune::testing
