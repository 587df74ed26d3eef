// Reading the script file into lines.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/script_file.h"

#include <algorithm>
#include <cstring>

namespace kirune {

TStringList SplitScriptLines(std::string_view bytes)
{
    // The text ends at the first NUL; the lines end at CR, LF or CR LF.
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();

    // The next CR and the next LF are each looked up only once passed, so the text is scanned
    // about twice in all, by memchr, however its lines end.
    auto next = [end](const char* from, char c) {
        const void* found = from < end ? std::memchr(from, c, static_cast<std::size_t>(end - from)) : nullptr;
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    std::size_t lineFeeds = 0;
    for (const char* p = next(begin, '\n'); p < end; p = next(p + 1, '\n')) ++lineFeeds;

    TStringList lines;
    lines.reserve(lineFeeds + 1);
    const char* nextCr = next(begin, '\r');
    const char* nextLf = next(begin, '\n');
    const char* position = begin;
    while (position < end) {
        if (nextCr < position) nextCr = next(position, '\r');
        if (nextLf < position) nextLf = next(position, '\n');
        const char* stop = std::min(nextCr, nextLf);
        lines.emplace_back(position, static_cast<std::size_t>(stop - position));
        position = stop;
        if (position < end && *position == '\r') ++position;
        if (position < end && *position == '\n') ++position;
    }
    return lines;
}

}  // namespace kirune
