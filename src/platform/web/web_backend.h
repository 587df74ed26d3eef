// The browser backend: the page's canvas, keyboard and input method, driven from WebAssembly.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "screen/screen_listener.h"

namespace kirune {

// What the page asks of the player beside input: a save at the next rest, or saving switched
// on or off by the reader.
enum class WebRequest { Save, SavingOn, SavingOff };

// The page that loaded the program supplies the canvas and queues its events; the program
// yields to the browser only while it waits for them. `requests` hears the page's requests as
// the program takes them from the queue.
std::unique_ptr<Backend> CreateWebBackend(std::function<void(WebRequest)> requests = {});

// What the page's screen readers follow: each completed row of text goes to the page's log as
// it finishes printing, a clear is told once, and the field is named by its question. The
// rows that echo the reader's answer are not sent: the reader has heard them while typing.
std::unique_ptr<ScreenListener> CreateWebStoryLog();

// Tells the page that the program has ended, so that it can say so.
void ReportWebRunEnded();

// Tells the page that a save was written to `path` (in the program's own memory), for it to keep.
void ReportWebSaved(const std::string& path);
// A line for the reader (UTF-8 or ASCII), which the page shows beside the picture.
void ReportWebNotice(const std::string& line);

}  // namespace kirune
