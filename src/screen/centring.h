// Where a rendered character goes inside its box.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kirune {

// (box - extent) / 2 rounded to the nearest integer, a value exactly halfway going to the even
// neighbour; negative results stand.
constexpr int CentredOffset(int box, int extent)
{
    const int twice = box - extent;
    int half = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);  // rounded down
    if (twice % 2 != 0 && half % 2 != 0) ++half;
    return half;
}

}  // namespace kirune
