// Reading the script file into lines.
#include "shell/script_file.h"

#include <cstring>

namespace kirune {

TStringList SplitScriptLines(std::string_view bytes)
{
    // The text ends at the first NUL; the lines end at CR, LF or CR LF.
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    TStringList lines;
    const char* const end = bytes.data() + bytes.size();
    const char* position = bytes.data();
    while (position < end) {
        const char* stop = position;
        while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
        lines.emplace_back(position, static_cast<std::size_t>(stop - position));
        position = stop;
        if (position < end && *position == '\r') ++position;
        if (position < end && *position == '\n') ++position;
    }
    return lines;
}

}  // namespace kirune
