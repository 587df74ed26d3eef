// A backend without a display: a virtual clock, scripted events and a captured picture.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics.h"

namespace kirune {

class TEdit;

// The clock counts whole milliseconds and moves only while the program waits, straight to the
// next deadline or scripted event, so a ten-second script runs in milliseconds, always alike.
// On the real clock instead, it reads the system's monotonic clock and a wait really sleeps
// until its deadline or the next scripted event, so a script plays at its own pace.
class HeadlessBackend : public Backend {
public:
    enum class Clock { Virtual, Real };

    explicit HeadlessBackend(std::uint32_t startTime = 0, Clock clock = Clock::Virtual);

    // Scripted events, delivered by the first pump at or after their time; equal times keep
    // their order.
    void At(std::uint32_t time, Event event);
    // A key pressed and released.
    void PressKeyAt(std::uint32_t time, std::uint16_t key, TShiftState shift = 0);
    // Text typed into the focused field, then Enter released.
    void TypeLineAt(std::uint32_t time, const std::string& cp932);
    void CloseAt(std::uint32_t time);
    // A file dropped onto the window.
    void DropFileAt(std::uint32_t time, const std::string& path);
    // The watched file changed on disk.
    void FileChangedAt(std::uint32_t time);
    // The path the program asked to watch; empty when none.
    const std::string& WatchedFile() const { return watched_; }
    bool WatchFile(const std::string& path) override
    {
        watched_ = path;
        return true;
    }
    bool HasPendingEvents() const { return !scripted_.empty(); }
    // Milliseconds since the clock's start: the time base of scripted events. On the real clock,
    // as of its latest reading (every wait, poll and TickCount reads it).
    std::uint32_t Elapsed() const { return now_ - start_; }

    // The input method: nullopt means the system has none.
    std::optional<bool> ImeOpen;
    // The clipboard's text, for the paste keys; nullopt: none.
    std::optional<std::string> Clipboard;
    // The reader's keys carried out, in order (a window without a display has no scale).
    std::vector<ReaderAction> ReaderActions;

    // Called when the program waits with no timeout (the run rests); it may script events for
    // now and return true, or return false to let the wait end the run when nothing is scripted.
    std::function<bool()> OnRest;

    // False: keep no picture at all (a run whose picture nobody looks at), which saves the
    // copying of every present.
    bool KeepPicture = true;
    bool ShowsPicture() override { return KeepPicture; }

    // Called after each present, for tests that watch the picture change over time.
    std::function<void()> OnPresent;
    // Called after the input field changed (opened, closed, its text or caret moved).
    std::function<void()> OnFieldChanged;

    // The program's own path as reported to it.
    std::string ExePath;

    // What the window shows (its client area), or null before the window was made.
    const TBitmap* Picture() const { return picture_; }
    // The picture with the input field drawn over it when it is open.
    TBitmap Composite() const;
    const TEdit* Field() const { return field_; }
    const std::string& Caption() const { return caption_; }
    bool WindowShown() const { return shown_; }
    int PresentCount() const { return presents_; }

    struct ErrorBox {
        std::string Caption;
        std::string Message;
    };
    const std::vector<ErrorBox>& Errors() const { return errors_; }
    // Write each error box to standard error as well (UTF-8).
    bool EchoErrors = true;

    std::uint32_t TickCount() override
    {
        if (clock_ == Clock::Real) ReadRealClock();
        return now_;
    }
    std::optional<Event> PollEvent() override;
    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override;
    std::string ModuleFileName() override { return ExePath; }
    void OpenWindow(int clientWidth, int clientHeight, const std::string& caption) override;
    void ShowMainWindow() override;
    void SetCaption(const std::string& caption) override { caption_ = caption; }
    void Present(const TBitmap& client, const TRect& changed) override;
    void RequestRepaint() override { ready_.push_back(Event{EventKind::Expose, 0, 0, {}}); }
    void FieldChanged(TEdit& field) override
    {
        field_ = &field;
        if (OnFieldChanged) OnFieldChanged();
    }
    std::optional<bool> ImeOpenStatus() override { return ImeOpen; }
    std::optional<std::string> ClipboardText() override { return Clipboard; }
    void PerformReaderAction(ReaderAction action) override { ReaderActions.push_back(action); }
    void ShowErrorBox(const std::string& caption, const std::string& message) override;

private:
    void ReadRealClock();

    struct Scripted {
        std::uint32_t Time;
        Event Payload;
    };

    std::uint32_t now_;
    std::uint32_t start_;
    Clock clock_;
    std::chrono::steady_clock::time_point origin_;  // the real clock's start
    std::deque<Event> ready_;           // events already due, in order
    std::vector<Scripted> scripted_;    // future events, sorted by time, stable
    const TBitmap* picture_ = nullptr;
    const TEdit* field_ = nullptr;
    std::string caption_;
    std::string watched_;
    bool shown_ = false;
    int presents_ = 0;
    std::vector<ErrorBox> errors_;
};

}  // namespace kirune
