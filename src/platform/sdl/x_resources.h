// The X resource that desktops set for their scaling (Xft.dpi), read from a window's display.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

struct SDL_Window;

namespace kirune {

// Xft.dpi of the X display the window is on; nullopt when it is not on X or the value is unset.
std::optional<double> XftDpiOf(SDL_Window* window);

}  // namespace kirune
