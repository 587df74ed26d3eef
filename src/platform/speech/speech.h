// Speech through the system's speech service, in the reader's own voice, rate and language: the
// player never changes those settings.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/encoding.h"
#include "screen/rows.h"
#include "text/text.h"

namespace kirune {

class Speaker {
public:
    virtual ~Speaker() = default;
    // Queued after what is being said; returns at once, so printing keeps its pace.
    virtual void Say(const std::string& utf8) = 0;
    // Silences what is being said and drops what is queued.
    virtual void Stop() = 0;

    // For measurements: told, from any thread, how long each row took from Say until the
    // service had it, where the service says so.
    std::function<void(std::chrono::steady_clock::duration)> OnDelivered;
};

// The system's speech service, or null with the reason in `problem` (one line).
std::unique_ptr<Speaker> OpenSpeaker(std::string& problem);

// Says each completed row that holds text, the answer's echo included (the window shows typing
// to no screen reader).
class SpokenRows : public RowListener {
public:
    explicit SpokenRows(Speaker& speaker) : speaker_(speaker) {}

protected:
    void RowCompleted(const std::string& row, bool) override
    {
        if (HoldsText(row)) speaker_.Say(Cp932ToUtf8(TrimBlanks(row)));
    }

private:
    Speaker& speaker_;
};

// A window with the reader's speech key: the release of Escape silences the speech and goes no
// further, since it is the reader's key, not the script's.
class SpeechKeys : public Backend {
public:
    static constexpr std::uint16_t kKeyEscape = 27;

    SpeechKeys(Backend& inner, Speaker& speaker) : inner_(inner), speaker_(speaker) {}

    std::optional<Event> PollEvent() override
    {
        while (true) {
            std::optional<Event> event = inner_.PollEvent();
            if (!event || event->Kind != EventKind::KeyUp || event->Key != kKeyEscape) return event;
            speaker_.Stop();
        }
    }
    std::uint32_t TickCount() override { return inner_.TickCount(); }
    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override { return inner_.WaitEvent(timeoutMs); }
    std::string ModuleFileName() override { return inner_.ModuleFileName(); }
    void OpenWindow(int clientWidth, int clientHeight, const std::string& caption) override { inner_.OpenWindow(clientWidth, clientHeight, caption); }
    void ShowWindow() override { inner_.ShowWindow(); }
    void SetCaption(const std::string& caption) override { inner_.SetCaption(caption); }
    void Present(const TBitmap& client, const TRect& changed) override { inner_.Present(client, changed); }
    bool ShowsPicture() override { return inner_.ShowsPicture(); }
    void FieldChanged(TEdit& field) override { inner_.FieldChanged(field); }
    std::optional<bool> ImeOpenStatus() override { return inner_.ImeOpenStatus(); }
    void ShowErrorBox(const std::string& caption, const std::string& message) override { inner_.ShowErrorBox(caption, message); }

private:
    Backend& inner_;
    Speaker& speaker_;
};

}  // namespace kirune
