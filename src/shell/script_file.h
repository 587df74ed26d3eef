// Reading the script file into lines.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "platform/application.h"

namespace kirune {

// Splits file bytes into lines: CR, LF and CR LF each end a line; a NUL byte ends the text;
// a line break at the very end adds no empty line. No byte is converted or dropped.
TStringList SplitScriptLines(std::string_view bytes);

}  // namespace kirune
