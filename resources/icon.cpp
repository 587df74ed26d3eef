// The window icon: a smiling figure with yellow hair, head and shoulders, on a transparent ground.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "icon.h"

namespace kirune {

namespace {

// Classic 16-colour display colours, with light magenta given up for a skin tone (0xRRGGBB).
constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFFCC99, 0xFFFF55, 0xFFFFFF,
};

// One palette index a pixel, in hexadecimal; '.' is the transparent ground.
constexpr const char* kRows[kIconSize] = {
    "................................",
    "...........0000000000...........",
    ".........00EEEEEEEEEE00.........",
    "........0EEEEEEEEEEEEEE0........",
    ".......0EEEEEEE6EEEEEEEE0.......",
    "......0EEEEEE6EEEEE6EEEEE0......",
    "......0EEEEE6EEEEE6EEEEEE0......",
    ".....0EEEEE6EEEEE6EEEE6EEE0.....",
    ".....0EEEE6EEEEE6EEEEE6EEE0.....",
    ".....0EEE6EEE6EEEE6EEEE6EE0.....",
    ".....0EEEEEEEDEEEEDEEEEEEE0.....",
    ".....0EEE6EDDDDEEDDDDE6EEE0.....",
    ".....0EE6DDDDDDDDDDDDDD6EE0.....",
    ".....0EE6DD00DDDDDD00DD6EE0.....",
    ".....0EE6DD0FDDDDDDF0DD6EE0.....",
    ".....0EE6DDDDDDDDDDDDDD6EE0.....",
    ".....0EE6DCCDDDDDDDDCCD6EE0.....",
    ".....0EE6DDDD0DDDD0DDDD6EE0.....",
    ".....0EE6DDDDD0000DDDDD6EE0.....",
    ".....0EEE6DDDDDDDDDDDD6EEE0.....",
    "......0EE60DDDDDDDDDD06EE0......",
    ".......000.0DDDDDDDD0.000.......",
    "............00DDDD00............",
    ".............0DDDD0.............",
    "..........0000DDDD0000..........",
    "........00999FDDDDF99900........",
    "......0099999FFDDFF9999900......",
    "....0999999999FFFF9999999990....",
    "...09999919999999999991999990...",
    "..0999999199999999999919999990..",
    "..0999999199999999999919999990..",
    "..0000000000000000000000000000..",
};

}  // namespace

std::array<std::uint32_t, kIconSize * kIconSize> IconPixels()
{
    std::array<std::uint32_t, kIconSize * kIconSize> pixels{};
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const char c = kRows[y][x];
            std::uint32_t argb = 0;  // transparent
            if (c >= '0' && c <= '9') argb = 0xFF000000u | kPalette[c - '0'];
            if (c >= 'A' && c <= 'F') argb = 0xFF000000u | kPalette[c - 'A' + 10];
            pixels[static_cast<std::size_t>(y * kIconSize + x)] = argb;
        }
    }
    return pixels;
}

}  // namespace kirune
