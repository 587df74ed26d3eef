// The real window, through SDL2. This header includes no SDL, so the player's entry stays clean.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <stdexcept>

#include "platform/backend.h"

namespace kirune {

// No display could be opened; the message is one line for standard error.
class DisplayUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the video subsystem; throws DisplayUnavailable when there is no display.
std::unique_ptr<Backend> CreateSdlBackend();

}  // namespace kirune
