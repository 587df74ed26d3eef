// The real window, through SDL2. This header includes no SDL, so the player's entry stays clean.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/window_backend.h"

namespace kirune {

// Opens the video subsystem; throws DisplayUnavailable when there is no display.
std::unique_ptr<Backend> CreateSdlBackend();

}  // namespace kirune
