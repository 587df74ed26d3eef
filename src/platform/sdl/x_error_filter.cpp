// On X, SDL 2.26 wakes its own wait by sending a message to the window over a second connection
// to the server, so a message sent as the window goes can reach the server after it went. The
// server answers with BadWindow, which Xlib's default handler reports as a fatal "X Error" and
// exit status 1 while the player closes. Such errors are harmless and are ignored; every other
// error goes on to the handler that was there before.
//
// Kept apart from the backend because Xlib's headers define macros (Expose, KeyPress, ...) that
// clash with the platform's names.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/x_error_filter.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

namespace kirune {

namespace {

using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);

// Xlib keeps one handler per process and passes it no context, so the one before is kept here.
XErrorHandlerFunction previousHandler = nullptr;

int IgnoreMessagesToGoneWindows(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

void InstallXErrorFilter()
{
    // Installed before SDL opens the display: SDL chains its own handler to the one it finds and
    // puts that one back when it closes the display, so the filter stays in place to the end.
    // The library is the one SDL loads for X; loading it first changes nothing for SDL.
    if (previousHandler != nullptr) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr) return;
    using SetHandler = XErrorHandlerFunction (*)(XErrorHandlerFunction);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"))) previousHandler = set(IgnoreMessagesToGoneWindows);
}

}  // namespace kirune
