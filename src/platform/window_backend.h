// The real window of the system the program is built for: SDL on Linux, the Windows API on
// Windows. The front ends ask for it here and never name the backend.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/backend.h"

namespace kirune {

// No display could be opened; the message is one line for standard error.
class DisplayUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the window system; throws DisplayUnavailable when there is no display. The picture is
// shown at `scale` (each pixel a square of that many) when given, else as the backend decides.
std::unique_ptr<Backend> CreateWindowBackend(std::optional<int> scale = std::nullopt);

}  // namespace kirune
