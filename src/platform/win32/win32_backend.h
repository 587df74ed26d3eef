// The real window through the Windows API. This header includes no system header, so the
// player's entry stays clean.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include "platform/window_backend.h"

namespace kirune {

std::unique_ptr<Backend> CreateWin32Backend(std::optional<int> scale = std::nullopt);

}  // namespace kirune
