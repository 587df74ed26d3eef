// kirune-run --convert: a script saved as UTF-8, written again as the player reads scripts.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>

namespace kirune::run {

// Writes the UTF-8 text file `in` (a byte-order mark is left out) to `out` in Shift-JIS (code
// page 932) with CR LF line ends. Every character that code page 932 cannot hold is named on
// err by line and column (counted in characters, from 1), and then nothing is written; so is a
// file that is no UTF-8 at all. A file at `out` that is not a Shift-JIS script is never
// replaced. Returns 0 when written, 1 when nothing could be written for the text's sake or the
// file could not be written, 2 when `in` cannot be read or `out` is of another kind.
int ConvertScript(const std::string& in, const std::string& out, std::FILE* err);

}  // namespace kirune::run
