// The client picture at an integer scale, and the starting scale from the display or the user.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/picture_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kirune {

int LargestScaleFitting(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0) return 1;
    // Each axis allows the whole number of copies that fit, and the smaller one wins: 640x480 in
    // 1920x1080 gives min(3, 2) = 2. An area smaller than the picture still gives 1.
    return std::clamp(std::min(areaWidth / pictureWidth, areaHeight / pictureHeight), 1, kMaxScale);
}

PictureScale CentredIn(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, int scale)
{
    // For example, 640 wide at scale 2 in 1920 gives (1920 - 1280) / 2 = 320. When the scaled
    // picture is larger than the area, the offset is clamped to 0, which pins it to the top-left.
    return {scale, std::max(0, (areaWidth - pictureWidth * scale) / 2), std::max(0, (areaHeight - pictureHeight * scale) / 2)};
}

int ScaleForDpi(double dpi)
{
    // Written as !(dpi > 0) so that NaN, zero and negative readings all fall back to scale 1.
    if (!(dpi > 0)) return 1;
    // Adding 48 (half of 96) before flooring rounds at the halfway point: 143 dpi gives 1.99, so
    // scale 1, and 144 gives exactly 2.
    return static_cast<int>(std::clamp(std::floor((dpi + 48) / 96), 1.0, static_cast<double>(kMaxScale)));
}

std::optional<double> XftDpiFromResources(std::string_view resources)
{
    // One resource a line: "name:" then blanks, then the value. Later lines win, as in the
    // database itself.
    std::optional<double> dpi;
    while (!resources.empty()) {
        // Without a newline, find returns npos and the min turns it into the rest of the text, so
        // the last line is still read.
        const std::size_t end = std::min(resources.find('\n'), resources.size());
        std::string_view line = resources.substr(0, end);
        resources.remove_prefix(std::min(end + 1, resources.size()));
        constexpr std::string_view kName = "Xft.dpi:";
        if (line.substr(0, kName.size()) != kName) continue;
        line.remove_prefix(kName.size());
        const std::string value(line.substr(std::min(line.find_first_not_of(" \t"), line.size())));
        char* stop = nullptr;
        const double number = std::strtod(value.c_str(), &stop);
        const std::string_view rest = std::string_view(stop);
        // A malformed Xft.dpi line clears any earlier value instead of leaving it in place.
        if (stop != value.c_str() && rest.find_first_not_of(" \t\r") == std::string_view::npos && number > 0 && std::isfinite(number)) dpi = number;
        else dpi.reset();
    }
    return dpi;
}

std::optional<int> ParseScale(std::string_view text)
{
    // At most two digits, so from_chars cannot overflow; "00" parses to 0 and is rejected below.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < 1 || value > kMaxScale) return std::nullopt;
    return value;
}

std::optional<int> ScaleFromEnvironment(std::string& complaint)
{
    complaint.clear();
    const char* text = std::getenv("KIRUNE_SCALE");
    // An unset or empty variable gives nullopt with an empty complaint.
    if (text == nullptr || *text == '\0') return std::nullopt;
    const std::optional<int> scale = ParseScale(text);
    if (!scale) complaint = "KIRUNE_SCALE=" + std::string(text) + " is not a scale from 1 to " + std::to_string(kMaxScale) + "; ignored";
    return scale;
}

}  // namespace kirune
