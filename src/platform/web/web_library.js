// The calls the browser backend makes to its page. Each run of the program is handed a `host`
// object by the page (see page/player.js); these calls only read its queue of page events and
// tell it what to show. kirune_wait and kirune_error_box suspend the program (Asyncify) until
// the host resumes it.
// SPDX-License-Identifier: GPL-3.0-or-later
mergeInto(LibraryManager.library, {
  kirune_next_event: function (keyPtr, shiftPtr, flagsPtr, textPtr) {
    var event = Module['host'].nextEvent();
    if (!event) return 0;
    HEAP32[keyPtr >> 2] = event.key || 0;
    HEAP32[shiftPtr >> 2] = event.shift || 0;
    HEAP32[flagsPtr >> 2] = event.flags || 0;
    HEAP32[textPtr >> 2] = event.text ? allocateUTF8(event.text) : 0;
    return event.kind;
  },

  kirune_wait: function (delayMs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['host'].wait(delayMs, wakeUp);
    });
  },

  kirune_open_window: function (width, height, caption) {
    Module['host'].openWindow(width, height, UTF8ToString(caption));
  },

  kirune_set_caption: function (caption) {
    Module['host'].setCaption(UTF8ToString(caption));
  },

  kirune_present: function (pixels, x, y, width, height) {
    Module['host'].present(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), x, y, width, height);
  },

  kirune_field: function (open, left, top, width, height, caretX) {
    Module['host'].field(open !== 0, left, top, width, height, caretX);
  },

  kirune_error_box: function (caption, message) {
    var captionText = UTF8ToString(caption);
    var messageText = UTF8ToString(message);
    return Asyncify.handleSleep(function (wakeUp) {
      Module['host'].errorBox(captionText, messageText, wakeUp);
    });
  },

  kirune_row: function (text) {
    Module['host'].row(UTF8ToString(text));
  },

  kirune_cleared: function () {
    Module['host'].cleared();
  },

  kirune_question: function (text) {
    Module['host'].question(UTF8ToString(text));
  },

  kirune_ended: function () {
    Module['host'].ended();
  },

  kirune_saved__deps: ['$FS'],
  kirune_saved: function (path) {
    Module['host'].saved(FS.readFile(UTF8ToString(path)));
  },

  kirune_notice: function (text) {
    Module['host'].notice(UTF8ToString(text));
  },
});
