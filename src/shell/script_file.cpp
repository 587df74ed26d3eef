// Reading the script file into lines.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/script_file.h"

#include "platform/held_file.h"

namespace kirune {

ScriptLineList SplitScriptLines(std::string&& bytes)
{
    return ScriptLineList::Split(std::move(bytes));
}

ScriptLineList SplitScriptLines(std::string_view bytes)
{
    return ScriptLineList::Split(std::string(bytes));
}

ScriptLineList LoadScriptLines(const std::string& path)
{
    return ScriptLineList::Split(HeldFile::Open(path));
}

}  // namespace kirune
