// The X resource that desktops set for their scaling (Xft.dpi), read from a window's display.
// Kept apart from the backend because Xlib's headers define macros that clash with the
// platform's names. Xlib is reached through the library SDL itself loads, as for the error filter.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/x_resources.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/picture_scale.h"

namespace kirune {

std::optional<double> XftDpiOf(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr) return std::nullopt;
    std::optional<double> dpi;
    // The resource database's text as the server held it when the display was opened.
    using ResourceString = char* (*)(Display*);
    if (auto resources = reinterpret_cast<ResourceString>(dlsym(xlib, "XResourceManagerString"))) {
        if (const char* text = resources(info.info.x11.display)) dpi = XftDpiFromResources(text);
    }
    dlclose(xlib);
    return dpi;
#else
    (void)window;
    return std::nullopt;
#endif
}

}  // namespace kirune
