// The real window through SDL2: the window surface shows the client picture with the open input
// field over it, at an integer scale; keys, typed text and the input method's composition are
// reported as they come, for the platform layer to apply.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/encoding.h"
#include "platform/field_overlay.h"
#include "platform/file_watch.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_text_input.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/x_error_filter.h"

namespace kirune {

namespace {

// The monotonic clock, in nanoseconds; the tick count is its whole milliseconds.
std::uint64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// SDL's video subsystem, for as long as the backend lives.
class VideoSubsystem {
public:
    VideoSubsystem()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::string reason = SDL_GetError();
            if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
                reason = "DISPLAY=" + std::string(display) + ": " + reason;
            SDL_Quit();
            throw DisplayUnavailable("cannot open a display (" + reason + ")");
        }
    }
    ~VideoSubsystem() { SDL_Quit(); }
    VideoSubsystem(const VideoSubsystem&) = delete;
    VideoSubsystem& operator=(const VideoSubsystem&) = delete;
};

// SDL picks a driver that shows nothing when no display can be reached; running on it is only
// right when the user asked for it by name.
bool DriverShowsNothing(const char* driver)
{
    if (driver == nullptr) return true;
    const std::string name = driver;
    if (name != "offscreen" && name != "dummy") return false;
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    return requested == nullptr || std::string(requested).find(name) == std::string::npos;
}

constexpr const char* kNoDisplay = "cannot open a display (is DISPLAY set?)";

bool EnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

class SdlBackend : public Backend {
public:
    explicit SdlBackend(std::optional<int> scale) : requestedScale_(scale)
    {
        if (DriverShowsNothing(SDL_GetCurrentVideoDriver())) throw DisplayUnavailable(kNoDisplay);
        // Text input is switched on only while the field is open.
        SDL_StopTextInput();
        // Mouse buttons and motion mean nothing to the player; ignored events do not wake the
        // loop either.
        for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
            SDL_EventState(type, SDL_IGNORE);
        // Files dropped onto the window are offered to the program.
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    }

    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1000000); }

    std::optional<Event> PollEvent() override
    {
        if (std::optional<Event> raised = TakeRaised()) return raised;
        // Asking the display for new events costs a round trip to it. A hurried print pumps
        // thousands of times a second, so within one millisecond the events already fetched
        // are enough; a wait always asks the display.
        const std::uint32_t now = TickCount();
        if (now != lastPump_) {
            SDL_PumpEvents();
            lastPump_ = now;
        }
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            // The watching thread's event is pushed straight into the queue, pumped or not.
            if (fileChangedEvent_ != 0 && event.type == fileChangedEvent_) return Event{EventKind::FileChanged, 0, 0, watchedPath_};
            SdlTranslation translation = Translate(event);
            if (translation.Relayout) Relayout();
            if (translation.Translated) return std::move(translation.Translated);
        }
        return std::nullopt;
    }

    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override
    {
        if (HasRaised()) return true;
        if (timeoutMs) {
            // The deadline is the moment the tick count reaches now + timeout, on a millisecond
            // boundary of the clock: wait whole milliseconds for events, then sleep the part of
            // a millisecond that is left, so that a pause ends as soon after it as the system
            // allows instead of up to a millisecond late.
            const std::uint64_t now = MonotonicNanoseconds();
            const std::uint64_t deadline = (now / 1000000 + *timeoutMs) * 1000000;
            const std::uint64_t wholeMs = (deadline - now) / 1000000;
            if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::uint64_t>(wholeMs, INT_MAX))) == 1) return true;
            const std::uint64_t after = MonotonicNanoseconds();
            if (after < deadline) {
                timespec until{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
                }
            }
        } else {
            SDL_WaitEvent(nullptr);
        }
        return true;
    }

    void OpenWindow(int clientWidth, int clientHeight, const std::string& caption) override
    {
        overlay_.Open(clientWidth, clientHeight);
        window_.emplace(clientWidth, clientHeight, Cp932ToUtf8(caption), requestedScale_);
    }

    void ShowMainWindow() override
    {
        if (!window_) return;
        window_->Show();
        Relayout();
        RequestRepaint();
    }

    void SetCaption(const std::string& caption) override
    {
        if (window_) window_->SetCaption(Cp932ToUtf8(caption));
    }

    void Present(const TBitmap& client, const TRect& changed) override { Show(overlay_.Present(client, changed)); }

    void FieldChanged(TEdit& field) override
    {
        field_ = &field;
        UpdateTextInput();
        Show(overlay_.FieldChanged(field));
    }

    bool ReportsComposition() const override { return true; }

    std::optional<std::string> ClipboardText() override { return SdlClipboardText(); }

    void PerformReaderAction(ReaderAction action) override
    {
        if (!window_) return;
        switch (action) {
        case ReaderAction::ScaleUp: window_->StepScale(+1, overlay_.Picture()); break;
        case ReaderAction::ScaleDown: window_->StepScale(-1, overlay_.Picture()); break;
        case ReaderAction::ToggleFullscreen: window_->ToggleFullscreen(overlay_.Picture()); break;
        case ReaderAction::None:
        case ReaderAction::BacklogUp:
        case ReaderAction::BacklogDown:
        case ReaderAction::Help:
        case ReaderAction::StopSpeech: return;  // the reader's layer's or the speech's, not the window's
        }
        UpdateTextInput();
    }

    void ShowErrorBox(const std::string& caption, const std::string& message) override
    {
        const std::string utf8Caption = Cp932ToUtf8(caption);
        const std::string utf8Message = Cp932ToUtf8(message);
        SDL_Window* parent = window_ && window_->Shown() ? window_->Handle() : nullptr;
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Caption.c_str(), utf8Message.c_str(), parent) != 0)
            std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Message.c_str());
    }

    bool WatchFile(const std::string& path) override
    {
        // The watching thread wakes the loop with an event of our own; SDL_PushEvent may be
        // called from any thread.
        if (fileChangedEvent_ == 0) fileChangedEvent_ = SDL_RegisterEvents(1);
        if (fileChangedEvent_ == static_cast<Uint32>(-1)) return false;
        watchedPath_ = path;
        const Uint32 type = fileChangedEvent_;
        try {
            fileWatch_ = std::make_unique<FileWatch>(path, [type] {
                SDL_Event event{};
                event.type = type;
                SDL_PushEvent(&event);
            });
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

private:
    bool FieldOpen() const { return field_ != nullptr && field_->Visible() && field_->Focused(); }

    void Show(const TRect& area)
    {
        if (window_ && !area.IsEmpty()) window_->ShowArea(overlay_.Picture(), area);
    }

    void Relayout()
    {
        if (!window_) return;
        window_->Relayout(overlay_.Picture());
        UpdateTextInput();
    }

    void UpdateTextInput()
    {
        const bool open = FieldOpen();
        textInput_.Update(open, open && window_ ? window_->Placement().ToWindow(field_->CompositionRect()) : TRect{});
    }

    VideoSubsystem video_;  // first: it goes last
    std::optional<int> requestedScale_;
    std::optional<SdlWindow> window_;
    std::uint32_t lastPump_ = ~0u;  // the tick count when the display was last asked for events
    FieldOverlay overlay_{FieldOverlay::Caret::WhenFocused};  // what the window shows
    TEdit* field_ = nullptr;
    SdlTextInput textInput_;
    Uint32 fileChangedEvent_ = 0;
    std::string watchedPath_;
    std::unique_ptr<FileWatch> fileWatch_;
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend(std::optional<int> scale)
{
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The window's close arrives as its own event; SDL_QUIT then only means a signal to stop.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A text player has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window surface is written directly, not through a texture of a hidden renderer (which
    // would load OpenGL for a picture of two colours).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!EnvironmentSet("SDL_VIDEODRIVER")) {
        // Without a display server named in the environment there is nothing to open; with only
        // an X display named, only X is tried (so no other driver's complaints reach stderr).
        if (!EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY")) throw DisplayUnavailable(kNoDisplay);
        if (!EnvironmentSet("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    InstallXErrorFilter();
    return std::make_unique<SdlBackend>(scale);
}

std::unique_ptr<Backend> CreateWindowBackend(std::optional<int> scale)
{
    return CreateSdlBackend(scale);
}

}  // namespace kirune
