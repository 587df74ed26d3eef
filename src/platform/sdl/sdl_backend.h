// The real window, through SDL2. This header includes no SDL, so the player's entry stays clean.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include "platform/window_backend.h"

namespace kirune {

// Opens the video subsystem; throws DisplayUnavailable when there is no display. The window
// starts at `scale` when given, else at the scale for the display's dpi; never larger than fits
// the screen.
std::unique_ptr<Backend> CreateSdlBackend(std::optional<int> scale = std::nullopt);

}  // namespace kirune
