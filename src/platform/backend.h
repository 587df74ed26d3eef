// What a backend (a real window, or the headless stand-in) supplies to the platform layer. The
// base is the backend of a window that shows nothing and reports nothing: each function has a
// default, so that a backend (or a wrapper of one) overrides only what it changes.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/events.h"
#include "platform/key_map.h"

namespace kirune {

class TBitmap;
class TEdit;
struct TRect;

// The window could not be made; the message is one line for standard error.
class WindowUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The millisecond counter: 32 bits, wrapping.
    virtual std::uint32_t TickCount() { return 0; }
    // The next waiting event, without waiting: by default, the next one the backend raised.
    virtual std::optional<Event> PollEvent() { return TakeRaised(); }
    // Blocks until an event may be waiting or, when a timeout is given, that many milliseconds
    // have passed. A wake-up is only a hint: callers re-read the clock. Returns false when
    // nothing can ever arrive (a headless run with nothing scripted and no timeout).
    virtual bool WaitEvent(std::optional<std::uint32_t> /*timeoutMs*/) { return false; }

    // The full path of the program's own executable file.
    virtual std::string ModuleFileName();

    // The window: created hidden with the form, shown when the message loop starts. Throws
    // WindowUnavailable when the window cannot be made.
    virtual void OpenWindow(int /*clientWidth*/, int /*clientHeight*/, const std::string& /*caption*/) {}
    virtual void ShowMainWindow() {}
    virtual void SetCaption(const std::string& /*caption*/) {}
    // The window's picture changed inside `changed`; `client` is its whole client area.
    virtual void Present(const TBitmap& /*client*/, const TRect& /*changed*/) {}
    // False when nothing ever shows or reads the window's picture (a headless run that keeps no
    // picture), so that presenting can be skipped.
    virtual bool ShowsPicture() { return true; }
    // The window needs repainting: an Expose is to come with the next events.
    virtual void RequestRepaint() { Raise(Event{EventKind::Expose, 0, 0, {}}); }
    // The input field moved, was shown or hidden, or its text changed.
    virtual void FieldChanged(TEdit& /*field*/) {}
    // True when the field is a control of the system's own, which draws and edits itself (its
    // keys still come as events); else the platform layer edits the field on the reported events.
    virtual bool FieldEditsItself() const { return false; }
    // The input method's composition arrives as Composition events: the input method counts as
    // on while something is being composed.
    virtual bool ReportsComposition() const { return false; }
    // True while an input method is switched on for the window; nullopt when there is none.
    // Not asked when ReportsComposition.
    virtual std::optional<bool> ImeOpenStatus() { return std::nullopt; }
    // The clipboard's text, for a paste key; nullopt when the system pastes by itself (as a
    // Paste event) or there is no text.
    virtual std::optional<std::string> ClipboardText() { return std::nullopt; }
    // Carries out one of the reader's keys; a window without a scale ignores them.
    virtual void PerformReaderAction(ReaderAction /*action*/) {}

    // The standard error box: caption and message in code page 932. Returns once dismissed.
    virtual void ShowErrorBox(const std::string& /*caption*/, const std::string& /*message*/) {}
    // Reports each later change of the file at path (written, or replaced by another) as a
    // FileChanged event. False when this backend cannot watch files.
    virtual bool WatchFile(const std::string& /*path*/) { return false; }

protected:
    // Events the backend raises itself (a repaint, or what a window procedure was told), in
    // order; they come before any the system still holds.
    void Raise(Event event) { raised_.push_back(std::move(event)); }
    bool HasRaised() const { return !raised_.empty(); }
    bool HasRaised(EventKind kind) const;
    std::optional<Event> TakeRaised();

private:
    std::deque<Event> raised_;
};

}  // namespace kirune
