// The browser backend: the page's canvas, keyboard and input method, driven from WebAssembly.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/backend.h"
#include "screen/screen_listener.h"

namespace kirune {

// The page that loaded the program supplies the canvas and queues its events; the program
// yields to the browser only while it waits for them.
std::unique_ptr<Backend> CreateWebBackend();

// What the page's screen readers follow: each completed row of text goes to the page's log as
// it finishes printing, a clear is told once, and the field is named by its question. The
// rows that echo the reader's answer are not sent: the reader has heard them while typing.
std::unique_ptr<ScreenListener> CreateWebStoryLog();

// Tells the page that the program has ended, so that it can say so.
void ReportWebRunEnded();

}  // namespace kirune
