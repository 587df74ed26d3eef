// Build-time tool: writes the window icon as a 32 x 32 PNG with alpha, for the desktop's icon theme.
//   make_icon_png OUTPUT.png
// The pixels are those the window itself shows (resources/icon.cpp), so the two never differ.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "icon.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon_png OUTPUT.png\n");
        return 2;
    }
    // 0xAARRGGBB words to R, G, B, A bytes.
    std::vector<std::uint8_t> rgba;
    rgba.reserve(kirune::kIconSize * kirune::kIconSize * 4);
    for (const std::uint32_t argb : kirune::IconPixels()) {
        rgba.push_back(static_cast<std::uint8_t>(argb >> 16));
        rgba.push_back(static_cast<std::uint8_t>(argb >> 8));
        rgba.push_back(static_cast<std::uint8_t>(argb));
        rgba.push_back(static_cast<std::uint8_t>(argb >> 24));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kirune::kIconSize;
    image.height = kirune::kIconSize;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[1], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_icon_png: cannot write %s: %s\n", argv[1], image.message);
        return 1;
    }
    return 0;
}
