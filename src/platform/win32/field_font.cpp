// The input field's font. The grid draws with an embedded 8 x 16 / 16 x 16 bitmap font; the field,
// being the system's own control, draws with a system font, so the closest one is picked: the
// gothic faces that carry bitmaps at 16 pixels first, then pixel fonts drawn on a 16-pixel grid,
// then monospaced outline faces.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/field_font.h"

#include <array>

namespace kirune {

namespace {

// In order of preference.
constexpr std::array<const wchar_t*, 10> kFaces = {
    L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF",  // ＭＳ ゴシック
    L"MS Gothic",
    L"Unifont-JP",
    L"Unifont",
    L"MS UI Gothic",
    L"Noto Sans Mono CJK JP",
    L"Noto Sans CJK JP",
    L"IPAGothic",
    L"VL Gothic",
    L"Meiryo",
};

constexpr int kFieldFontHeight = 16;

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

bool HasFace(HDC dc, const wchar_t* face)
{
    LOGFONTW query{};
    query.lfCharSet = SHIFTJIS_CHARSET;
    lstrcpynW(query.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &query, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

}  // namespace

std::wstring FieldFontFace()
{
    HDC dc = GetDC(nullptr);
    std::wstring face;
    for (const wchar_t* candidate : kFaces) {
        if (HasFace(dc, candidate)) {
            face = candidate;
            break;
        }
    }
    ReleaseDC(nullptr, dc);
    return face;
}

HFONT CreateFieldFont(int scale)
{
    // With no face found, the font mapper picks a fixed-pitch one with the Japanese character set.
    const std::wstring face = FieldFontFace();
    return CreateFontW(-kFieldFontHeight * scale, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, face.empty() ? nullptr : face.c_str());
}

}  // namespace kirune
