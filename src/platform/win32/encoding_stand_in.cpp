// TEMPORARY: code page 932 <-> UTF-8 through the system's converters, until the shared tables
// land. Its table differs from the other platforms' in a few places.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/encoding.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace kirune {

std::string Cp932ToUtf8(std::string_view cp932)
{
    if (cp932.empty()) return {};
    const int size = static_cast<int>(cp932.size());
    const int length = MultiByteToWideChar(932, 0, cp932.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(932, 0, cp932.data(), size, wide.data(), length);
    return win32::Narrow(wide);
}

std::string Utf8ToCp932(std::string_view utf8)
{
    const std::wstring wide = win32::Widen(utf8);
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(932, 0, wide.data(), size, nullptr, 0, "?", nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(932, 0, wide.data(), size, out.data(), length, "?", nullptr);
    return out;
}

}  // namespace kirune
