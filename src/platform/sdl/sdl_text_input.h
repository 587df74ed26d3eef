// SDL's text input (and with it the input method) and the clipboard.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "platform/graphics.h"

namespace kirune {

// Text input is on only while the field is open, and the input method's candidate window goes
// under `windowRect` (window coordinates): the composition's start or the caret, wherever the
// field's editing and sideways scroll have moved it.
class SdlTextInput {
public:
    void Update(bool fieldOpen, const TRect& windowRect);

private:
    bool on_ = false;
    SDL_Rect rect_{};
};

// The clipboard's text in code page 932; nullopt when it holds none.
std::optional<std::string> SdlClipboardText();

}  // namespace kirune
