// The window icon: a small portrait drawn pixel by pixel in a 16-colour palette.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace kirune {

constexpr int kIconSize = 32;

// The icon's pixels, row by row from the top, as 0xAARRGGBB: the ground is fully transparent.
std::array<std::uint32_t, kIconSize * kIconSize> IconPixels();

}  // namespace kirune
