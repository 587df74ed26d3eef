// The input field's font: the most bitmap-like Japanese font the system has.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <windows.h>

namespace kirune {

// A font 16 pixels high (times the picture's scale) for code page 932 text, never smoothed; the
// caller deletes it. Null only when the system can give no font at all.
HFONT CreateFieldFont(int scale);

// The face name CreateFieldFont picks on this system.
std::wstring FieldFontFace();

}  // namespace kirune
