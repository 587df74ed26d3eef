// Build-time tool: writes the window icon for the desktop's icon theme, from the same pixels as
// the window itself shows (resources/icon.cpp), so that they never differ:
//   make_icons OUTPUT_DIR
// writes kirune-16.png (each 2 x 2 block of the 32-pixel picture become one pixel), kirune-32.png,
// kirune-48.png (the picture unscaled, on a transparent margin of 8 pixels), kirune-64.png,
// kirune-128.png and kirune-256.png (each pixel a 2 x 2, 4 x 4 or 8 x 8 block), and kirune.svg
// (one square a pixel, merged along rows, with crisp edges). It also writes kirune.ico for Windows:
// the 16, 32, 48, 64 and 256 pixel pictures above and a 24-pixel one (the 16-pixel picture on a
// transparent margin of 4 pixels), the small ones as bitmaps with a mask, the largest as PNG.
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

std::vector<std::uint8_t> Rgba(const Image& image)
{
    std::vector<std::uint8_t> rgba;
    for (const std::uint32_t argb : image.Pixels) {
        rgba.push_back(static_cast<std::uint8_t>(argb >> 16));
        rgba.push_back(static_cast<std::uint8_t>(argb >> 8));
        rgba.push_back(static_cast<std::uint8_t>(argb));
        rgba.push_back(static_cast<std::uint8_t>(argb >> 24));
    }
    return rgba;
}

png_image PngOf(const Image& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Size);
    png.height = static_cast<png_uint_32>(image.Size);
    png.format = PNG_FORMAT_RGBA;
    return png;
}

bool WritePng(const Image& image, const std::string& path)
{
    const std::vector<std::uint8_t> rgba = Rgba(image);
    png_image png = PngOf(image);
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), png.message);
        return false;
    }
    return true;
}

std::vector<std::uint8_t> PngBytes(const Image& image)
{
    const std::vector<std::uint8_t> rgba = Rgba(image);
    png_image png = PngOf(image);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An icon image as a device-independent bitmap: the header (of twice the height, colour and mask
// together), the colours bottom-up as BGRA, then the mask bottom-up, a set bit transparent, rows
// padded to 32 bits.
std::vector<std::uint8_t> BitmapBytes(const Image& image)
{
    std::vector<std::uint8_t> out;
    const int size = image.Size;
    const int maskStride = (size + 31) / 32 * 4;
    PutLittleEndian(out, 40, 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(size), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(2 * size), 4);
    PutLittleEndian(out, 1, 2);   // planes
    PutLittleEndian(out, 32, 2);  // bits a pixel
    PutLittleEndian(out, 0, 4);   // uncompressed
    PutLittleEndian(out, static_cast<std::uint32_t>(size * size * 4 + maskStride * size), 4);
    for (int i = 0; i < 4; ++i) PutLittleEndian(out, 0, 4);  // resolution, palette
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) PutLittleEndian(out, image.At(x, y), 4);  // 0xAARRGGBB is B, G, R, A in memory
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < size; ++x) {
            if ((image.At(x, y) >> 24) < 0x80) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// An icon file: its header, one directory entry an image, then the images.
bool WriteIco(const std::vector<Image>& images, const std::string& path)
{
    std::vector<std::vector<std::uint8_t>> data;
    for (const Image& image : images) data.push_back(image.Size >= 256 ? PngBytes(image) : BitmapBytes(image));
    std::vector<std::uint8_t> out;
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 1, 2);  // an icon
    PutLittleEndian(out, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (data[i].empty()) {
            std::fprintf(stderr, "make_icons: cannot encode the %d-pixel icon\n", images[i].Size);
            return false;
        }
        const int size = images[i].Size;
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0);  // no palette
        out.push_back(0);
        PutLittleEndian(out, 1, 2);
        PutLittleEndian(out, 32, 2);
        PutLittleEndian(out, static_cast<std::uint32_t>(data[i].size()), 4);
        PutLittleEndian(out, offset, 4);
        offset += static_cast<std::uint32_t>(data[i].size());
    }
    for (const auto& bytes : data) out.insert(out.end(), bytes.begin(), bytes.end());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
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
    const Image small = Halved(icon);
    const std::vector<Image> windowsSizes = {small, Framed(small, 4), icon, Framed(icon, 8), Enlarged(icon, 2), Enlarged(icon, 8)};
    if (!WriteIco(windowsSizes, dir + "/kirune.ico")) return 1;
    return WriteSvg(icon, dir + "/kirune.svg") ? 0 : 1;
}
