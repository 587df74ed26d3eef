// SDL's events in the platform's own terms: keys by name, text and compositions in code page 932.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/events.h"

namespace kirune {

// The key named by an SDL key; kKeyNone for any key without a name.
KeyCode KeyOf(SDL_Keycode key);
TShiftState ShiftOf(std::uint16_t mod);

// What an SDL event comes to: an event of ours, and whether the window's picture must be placed
// again (its size changed, or it was uncovered).
struct SdlTranslation {
    std::optional<Event> Translated;
    bool Relayout = false;
};

// Frees what SDL allocated for the event (a dropped file's name, a long composition).
SdlTranslation Translate(SDL_Event& event);

}  // namespace kirune
