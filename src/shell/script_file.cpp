// Reading the script file into lines.
#include "shell/script_file.h"

#include <cstring>

namespace kirune {

TStringList SplitScriptLines(std::string_view bytes)
{
    TStringList lines;
    // One pass to count the lines, so the list is allocated once.
    std::size_t count = 0;
    for (char c : bytes) {
        if (c == '\0') break;
        count += c == '\n' || c == '\r';
    }
    lines.reserve(count + 1);
    std::size_t position = 0;
    const std::size_t size = bytes.size();
    while (position < size && bytes[position] != '\0') {
        std::size_t end = position;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\0') ++end;
        lines.emplace_back(bytes.substr(position, end - position));
        position = end;
        if (position < size && bytes[position] == '\r') ++position;
        if (position < size && bytes[position] == '\n') ++position;
    }
    return lines;
}

}  // namespace kirune
