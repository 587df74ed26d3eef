// Saving a picture as a PNG file.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/graphics.h"

namespace kirune::run {

// Writes the picture as an 8-bit RGB PNG file; throws std::runtime_error naming the reason.
void WritePng(const std::string& path, const TBitmap& picture);

}  // namespace kirune::run
