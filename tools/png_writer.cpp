// Saving a picture as a PNG file, through libpng's simplified interface (no longjmp to handle).
// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_writer.h"

#include <cstring>
#include <png.h>
#include <stdexcept>
#include <vector>

namespace kirune::run {

void WritePng(const std::string& path, const TBitmap& picture)
{
    const int width = picture.Width();
    const int height = picture.Height();
    std::vector<png_byte> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const png_byte level = picture.Pixel(x, y) == clWhite ? 0xFF : 0x00;
            pixels[at++] = level;
            pixels[at++] = level;
            pixels[at++] = level;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const int written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width * 3, nullptr);
    const std::string reason = image.message;
    png_image_free(&image);
    if (written == 0) throw std::runtime_error(reason.empty() ? "cannot write the PNG file" : reason);
}

}  // namespace kirune::run
