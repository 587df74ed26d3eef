// Reading the script file into lines.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "shell/script_lines.h"

namespace kirune {

// Splits file bytes into lines: CR, LF and CR LF each end a line; a NUL byte ends the text;
// a line break at the very end adds no empty line. No byte is converted or dropped. The list
// keeps the bytes it is given, and a copy of those it is shown.
ScriptLineList SplitScriptLines(std::string&& bytes);
ScriptLineList SplitScriptLines(std::string_view bytes);

// The script file at path, read once and split in place; the lines keep the bytes the file held
// when it was opened, whatever happens to it later. Throws EFOpenError when it cannot be opened
// or read.
ScriptLineList LoadScriptLines(const std::string& path);

}  // namespace kirune
