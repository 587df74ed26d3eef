// The error for a file that cannot be opened or read, the same on every system.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/application.h"
#include "platform/encoding.h"

namespace kirune {

// "ファイル %s は開けません" in code page 932; the path, UTF-8 inside the program, is converted.
[[noreturn]] inline void ThrowOpenError(const std::string& path)
{
    throw EFOpenError("\x83\x74\x83\x40\x83\x43\x83\x8b " + Utf8ToCp932(path) + " \x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1");
}

}  // namespace kirune
