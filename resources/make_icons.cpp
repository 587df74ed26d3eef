// Build-time tool: writes the window icon for the desktop's icon theme, from the same pixels as
// the window itself shows (resources/icon.cpp), so that they never differ:
//   make_icons OUTPUT_DIR
// writes kirune-16.png (each 2 x 2 block of the 32-pixel picture become one pixel), kirune-32.png,
// kirune-48.png (the picture unscaled, on a transparent margin of 8 pixels), kirune-64.png,
// kirune-128.png and kirune-256.png (each pixel a 2 x 2, 4 x 4 or 8 x 8 block), and kirune.svg
// (one square a pixel, merged along rows, with crisp edges).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "icon.h"

namespace {

using kirune::kIconSize;

// Pixels as 0xAARRGGBB, row by row.
struct Image {
    int Size = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Size + x)]; }
};

Image Original()
{
    const auto pixels = kirune::IconPixels();
    return {kIconSize, std::vector<std::uint32_t>(pixels.begin(), pixels.end())};
}

Image Enlarged(const Image& image, int factor)
{
    Image out{image.Size * factor, {}};
    for (int y = 0; y < out.Size; ++y) {
        for (int x = 0; x < out.Size; ++x) out.Pixels.push_back(image.At(x / factor, y / factor));
    }
    return out;
}

// Each 2 x 2 block becomes black when it holds any black, so that the outline, the eyes and the
// mouth, one pixel wide, survive; otherwise its most frequent colour, of colours equally frequent
// the first in reading order.
Image Halved(const Image& image)
{
    Image out{image.Size / 2, {}};
    for (int y = 0; y < out.Size; ++y) {
        for (int x = 0; x < out.Size; ++x) {
            const std::array<std::uint32_t, 4> block{image.At(2 * x, 2 * y), image.At(2 * x + 1, 2 * y), image.At(2 * x, 2 * y + 1), image.At(2 * x + 1, 2 * y + 1)};
            constexpr std::uint32_t kBlack = 0xFF000000u;
            std::uint32_t best = block[0];
            int bestCount = 0;
            if (std::find(block.begin(), block.end(), kBlack) != block.end()) {
                out.Pixels.push_back(kBlack);
                continue;
            }
            for (const std::uint32_t colour : block) {
                int count = 0;
                for (const std::uint32_t other : block) count += other == colour;
                if (count > bestCount) {
                    best = colour;
                    bestCount = count;
                }
            }
            out.Pixels.push_back(best);
        }
    }
    return out;
}

Image Framed(const Image& image, int margin)
{
    Image out{image.Size + 2 * margin, {}};
    for (int y = 0; y < out.Size; ++y) {
        for (int x = 0; x < out.Size; ++x) {
            const bool inside = x >= margin && y >= margin && x < margin + image.Size && y < margin + image.Size;
            out.Pixels.push_back(inside ? image.At(x - margin, y - margin) : 0);
        }
    }
    return out;
}

bool WritePng(const Image& image, const std::string& path)
{
    std::vector<std::uint8_t> rgba;
    for (const std::uint32_t argb : image.Pixels) {
        rgba.push_back(static_cast<std::uint8_t>(argb >> 16));
        rgba.push_back(static_cast<std::uint8_t>(argb >> 8));
        rgba.push_back(static_cast<std::uint8_t>(argb));
        rgba.push_back(static_cast<std::uint8_t>(argb >> 24));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Size);
    png.height = static_cast<png_uint_32>(image.Size);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), png.message);
        return false;
    }
    return true;
}

bool WriteSvg(const Image& image, const std::string& path)
{
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(image.Size) + "\" height=\"" +
                      std::to_string(image.Size) + "\" viewBox=\"0 0 " + std::to_string(image.Size) + " " + std::to_string(image.Size) +
                      "\" shape-rendering=\"crispEdges\">\n";
    // One path a colour, one rectangle a run of that colour along a row.
    std::map<std::uint32_t, std::string> paths;
    for (int y = 0; y < image.Size; ++y) {
        for (int x = 0; x < image.Size;) {
            const std::uint32_t colour = image.At(x, y);
            int end = x + 1;
            while (end < image.Size && image.At(end, y) == colour) ++end;
            if ((colour >> 24) != 0)
                paths[colour] += "M" + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(end - x) + "v1h-" + std::to_string(end - x) + "z";
            x = end;
        }
    }
    for (const auto& [colour, data] : paths) {
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%06x", colour & 0xFFFFFFu);
        svg += "<path fill=\"" + std::string(fill) + "\" d=\"" + data + "\"/>\n";
    }
    svg += "</svg>\n";
    std::ofstream out(path, std::ios::binary);
    out << svg;
    if (!out.flush()) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Image icon = Original();
    const std::pair<int, Image> sizes[] = {
        {16, Halved(icon)}, {32, icon}, {48, Framed(icon, 8)}, {64, Enlarged(icon, 2)}, {128, Enlarged(icon, 4)}, {256, Enlarged(icon, 8)},
    };
    for (const auto& [size, image] : sizes) {
        if (!WritePng(image, dir + "/kirune-" + std::to_string(size) + ".png")) return 1;
    }
    return WriteSvg(icon, dir + "/kirune.svg") ? 0 : 1;
}
