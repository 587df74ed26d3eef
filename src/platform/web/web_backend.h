// The browser backend: the page's canvas, keyboard and input method, driven from WebAssembly.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/backend.h"

namespace kirune {

// The page that loaded the program supplies the canvas and queues its events; the program
// yields to the browser only while it waits for them.
std::unique_ptr<Backend> CreateWebBackend();

// Tells the page that the program has ended, so that it can say so.
void ReportWebRunEnded();

}  // namespace kirune
