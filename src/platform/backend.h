// What a backend (a real window, or the headless stand-in) supplies to the platform layer.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kirune {

class TBitmap;
class TEdit;
struct TRect;

// Modifier keys held at a key event.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

// Key codes as the program sees them.
constexpr std::uint16_t kKeyReturn = 13;

// Backend events, translated into the platform's own terms.
enum class EventKind {
    Expose,        // the window needs repainting
    CloseRequest,  // the close button, the window manager's close, Alt+F4
    KeyUp,         // a key released; Key and Shift say which
    TypeText,      // text typed into the focused field (code page 932 bytes in Text)
    DropFile,      // a file dropped onto the window (its path, as the system spells it, in Text)
    FileChanged,   // the file WatchFile named was written or replaced (its path in Text)
};

struct Event {
    EventKind Kind = EventKind::Expose;
    std::uint16_t Key = 0;
    TShiftState Shift = 0;
    std::string Text;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The millisecond counter: 32 bits, wrapping.
    virtual std::uint32_t TickCount() = 0;
    // The next waiting event, without waiting.
    virtual std::optional<Event> PollEvent() = 0;
    // Blocks until an event may be waiting or, when a timeout is given, that many milliseconds
    // have passed. A wake-up is only a hint: callers re-read the clock. Returns false when
    // nothing can ever arrive (a headless run with nothing scripted and no timeout).
    virtual bool WaitEvent(std::optional<std::uint32_t> timeoutMs) = 0;

    // The full path of the program's own executable file.
    virtual std::string ModuleFileName() = 0;

    // The window: created hidden with the form, shown when the message loop starts.
    virtual void OpenWindow(int clientWidth, int clientHeight, const std::string& caption) = 0;
    virtual void ShowWindow() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // The window's picture changed inside `changed`; `client` is its whole client area.
    virtual void Present(const TBitmap& client, const TRect& changed) = 0;
    // False when nothing ever shows or reads the window's picture (a headless run that keeps no
    // picture), so that presenting can be skipped.
    virtual bool ShowsPicture() { return true; }
    // The input field moved, was shown or hidden, or its text changed. A backend with a real
    // keyboard edits the field it is given as the user types.
    virtual void FieldChanged(TEdit& field) = 0;
    // True while an input method is switched on for the window; nullopt when there is none.
    virtual std::optional<bool> ImeOpenStatus() = 0;

    // The standard error box: caption and message in code page 932. Returns once dismissed.
    virtual void ShowErrorBox(const std::string& caption, const std::string& message) = 0;
    // Reports each later change of the file at path (written, or replaced by another) as a
    // FileChanged event. False when this backend cannot watch files.
    virtual bool WatchFile(const std::string& /*path*/) { return false; }
};

}  // namespace kirune
