// Saving a picture as a PNG file.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace kirune::run {

// The picture as the bytes of a PNG file: one bit a pixel, white set.
std::vector<std::uint8_t> EncodePng(const TBitmap& picture);

// Writes the picture as a PNG file; throws std::runtime_error naming the reason.
void WritePng(const std::string& path, const TBitmap& picture);

}  // namespace kirune::run
