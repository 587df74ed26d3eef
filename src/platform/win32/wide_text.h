// UTF-8 <-> UTF-16 for the Windows API's wide strings. Both are Unicode, so nothing is lost
// either way except malformed sequences, which become U+FFFD.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kirune::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace kirune::win32
