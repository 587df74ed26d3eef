// Prints, in UTF-8, the face the input field's font is asked for on this system and the face the
// system then gives: "ASKED -> GIVEN". For tests/windows/field_font_test.sh.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/field_font.h"
#include "platform/win32/wide_text.h"

int main()
{
    const std::wstring asked = kirune::FieldFontFace();
    HFONT font = kirune::CreateFieldFont(1);
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    wchar_t given[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, given);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    std::printf("%s -> %s\n", kirune::win32::Narrow(asked).c_str(), kirune::win32::Narrow(given).c_str());
    return 0;
}
