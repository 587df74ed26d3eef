// SDL's text input and the clipboard.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_text_input.h"

#include "platform/encoding.h"

namespace kirune {

void SdlTextInput::Update(bool fieldOpen, const TRect& windowRect)
{
    if (fieldOpen) {
        SDL_Rect rect{windowRect.Left, windowRect.Top, windowRect.Width(), windowRect.Height()};
        // The rect goes to SDL only when input turns on or the rect moves, not on every update.
        if (!on_ || !SDL_RectEquals(&rect, &rect_)) SDL_SetTextInputRect(&rect);
        rect_ = rect;
        // The rect is set before text input starts, so the candidate window opens in place.
        if (!on_) SDL_StartTextInput();
        on_ = true;
    } else if (on_) {
        SDL_StopTextInput();
        on_ = false;
    }
}

std::optional<std::string> SdlClipboardText()
{
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* raw = SDL_GetClipboardText();
    // A null result becomes empty text, copied before SDL's buffer is freed.
    const std::string text = raw != nullptr ? raw : "";
    SDL_free(raw);
    return Utf8ToCp932(text);
}

}  // namespace kirune
