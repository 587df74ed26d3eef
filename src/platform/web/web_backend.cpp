// The browser backend. The page queues its events (keys, typed, composed and pasted text, the
// wheel, the loss of focus, the close control, and the reader's requests to save) and never
// calls into the program; the program takes them when it pumps, and yields to the browser only
// in WaitEvent (and while an error box is up), through the calls declared in web_library.js.
// The canvas shows the client picture with the open field drawn over it; a hidden text box kept
// at the field's caret takes the typing, so the browser's input method composes in place.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_backend.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/encoding.h"
#include "platform/field_overlay.h"
#include "platform/graphics.h"
#include "platform/key_map.h"
#include "screen/rows.h"
#include "text/text.h"

extern "C" {
// Defined by web_library.js.
int kirune_next_event(int* key, int* shift, int* flags, char** text);
void kirune_wait(double delayMs);
void kirune_open_window(int width, int height, const char* caption);
void kirune_set_caption(const char* caption);
void kirune_present(const std::uint32_t* pixels, int x, int y, int width, int height);
void kirune_field(int open, int left, int top, int width, int height, int caretX);
void kirune_error_box(const char* caption, const char* message);
void kirune_ended();
void kirune_row(const char* text);
void kirune_cleared();
void kirune_question(const char* text);
void kirune_saved(const char* path);
void kirune_notice(const char* text);
}

namespace kirune {

namespace {

// What the page queues, as player.js numbers it.
enum PageEvent {
    kPageNone = 0,
    kPageClose = 2,
    kPageKeyDown = 3,      // the browser's keyCode in Key
    kPageKeyUp = 4,
    kPageText = 5,         // text typed or confirmed into the field
    kPageComposition = 6,  // the input method's text being composed; empty when it ends
    kPagePaste = 7,        // the clipboard's text
    kPageFocusLost = 8,    // the page lost the keyboard focus
    kPageWheel = 9,        // the wheel over the picture: notches in Key, positive away from the reader
    kPageSave = 10,        // the reader's requests: a save at the next rest,
    kPageSavingOn = 11,    // saving switched on,
    kPageSavingOff = 12,   // or off
};

// Flags of a key event.
enum PageKeyFlag { kPageRepeat = 1, kPageComposing = 2, kPageNumpad = 4 };

Event KeyEvent(EventKind kind, int code, int shift, int flags)
{
    KeyCode key = KeyOfVirtualKey(static_cast<unsigned>(code));
    if (key == kKeyReturn && (flags & kPageNumpad) != 0) key = kKeyKeypadEnter;
    Event event{kind, key, static_cast<TShiftState>(shift), {}};
    event.Repeat = (flags & kPageRepeat) != 0;
    event.ImeKey = (flags & kPageComposing) != 0;
    return event;
}

// Canvas pixels are bytes R, G, B, A in memory.
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

class WebBackend : public Backend {
public:
    explicit WebBackend(std::function<void(WebRequest)> requests) : requests_(std::move(requests)) {}

    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now())); }

    std::optional<Event> PollEvent() override
    {
        if (std::optional<Event> raised = TakeRaised()) return raised;
        for (;;) {
            int key = 0;
            int shift = 0;
            int flags = 0;
            char* raw = nullptr;
            const int kind = kirune_next_event(&key, &shift, &flags, &raw);
            std::string text = raw != nullptr ? raw : "";
            std::free(raw);
            // The page's requests are no input: they are heard here and the queue read on.
            const std::optional<WebRequest> request = RequestOf(kind);
            if (!request) return EventOf(kind, key, shift, flags, text);
            if (requests_) requests_(*request);
        }
    }

    static std::optional<WebRequest> RequestOf(int kind)
    {
        switch (kind) {
        case kPageSave: return WebRequest::Save;
        case kPageSavingOn: return WebRequest::SavingOn;
        case kPageSavingOff: return WebRequest::SavingOff;
        default: return std::nullopt;
        }
    }

    static std::optional<Event> EventOf(int kind, int key, int shift, int flags, const std::string& text)
    {
        switch (kind) {
        case kPageClose: return Event{EventKind::CloseRequest, 0, 0, {}};
        case kPageKeyDown: return KeyEvent(EventKind::KeyDown, key, shift, flags);
        case kPageKeyUp: return KeyEvent(EventKind::KeyUp, key, shift, flags);
        case kPageText: return Event{EventKind::TypeText, 0, 0, Utf8ToCp932(text)};
        case kPageComposition: return Event{EventKind::Composition, 0, 0, Utf8ToCp932(text)};
        case kPagePaste: return Event{EventKind::Paste, 0, 0, Utf8ToCp932(text)};
        case kPageFocusLost: return Event{EventKind::FocusLost, 0, 0, {}};
        case kPageWheel: {
            Event wheel{EventKind::Wheel, 0, 0, {}};
            wheel.Wheel = key;
            return wheel;
        }
        default: return std::nullopt;
        }
    }

    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override
    {
        if (HasRaised()) return true;
        if (!timeoutMs) {
            kirune_wait(-1);
            return true;
        }
        // The deadline is the moment the tick count reaches now + timeout, on a millisecond
        // boundary, so that a pause ends as soon after it as the browser's timers allow.
        const double now = emscripten_get_now();
        const double deadline = std::floor(now) + *timeoutMs;
        kirune_wait(deadline - now);
        return true;
    }

    std::string ModuleFileName() override { return "/kirune"; }

    void OpenWindow(int clientWidth, int clientHeight, const std::string& caption) override
    {
        overlay_.Open(clientWidth, clientHeight);
        kirune_open_window(clientWidth, clientHeight, Cp932ToUtf8(caption).c_str());
    }

    void ShowMainWindow() override
    {
        Show(overlay_.Refresh());
        RequestRepaint();
    }

    void SetCaption(const std::string& caption) override { kirune_set_caption(Cp932ToUtf8(caption).c_str()); }

    void Present(const TBitmap& client, const TRect& changed) override { Show(overlay_.Present(client, changed)); }

    void FieldChanged(TEdit& field) override
    {
        field_ = &field;
        PlaceTextBox();
        Show(overlay_.FieldChanged(field));
    }

    bool ReportsComposition() const override { return true; }

    void ShowErrorBox(const std::string& caption, const std::string& message) override
    {
        kirune_error_box(Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(message).c_str());
    }

private:
    bool FieldOpen() const { return field_ != nullptr && field_->Visible() && field_->Focused(); }

    // The page keeps its text box (and so the input method's candidate window) at the caret.
    void PlaceTextBox()
    {
        if (!FieldOpen()) {
            kirune_field(0, 0, 0, 0, 0, 0);
            return;
        }
        const std::string before = field_->Text().substr(0, field_->CaretPos());
        measure_.Canvas().Font.Charset = field_->TextCodePage();
        const int caretX = field_->Left() + measure_.Canvas().TextExtent(before).cx - field_->ScrollX();
        kirune_field(1, field_->Left(), field_->Top(), field_->Width(), field_->Height(), caretX);
    }

    // Only the area made again is written to the canvas.
    void Show(const TRect& area)
    {
        if (area.IsEmpty()) return;
        const TBitmap& picture = overlay_.Picture();
        pixels_.resize(static_cast<std::size_t>(area.Width()) * static_cast<std::size_t>(area.Height()));
        std::uint32_t* out = pixels_.data();
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x) *out++ = picture.Pixel(x, y) == clWhite ? kOpaqueWhite : kOpaqueBlack;
        kirune_present(pixels_.data(), area.Left, area.Top, area.Width(), area.Height());
    }

    FieldOverlay overlay_{FieldOverlay::Caret::Hidden};  // what the canvas shows
    TBitmap measure_{1, 1};                              // for measuring the field's text
    std::vector<std::uint32_t> pixels_;                  // the area being written to the canvas
    TEdit* field_ = nullptr;
    std::function<void(WebRequest)> requests_;
};

class WebStoryLog : public RowListener {
protected:
    void RowCompleted(const std::string& row, bool answer) override
    {
        if (!answer && HoldsText(row)) kirune_row(Cp932ToUtf8(TrimBlanks(row)).c_str());
    }
    void RowsCleared() override { kirune_cleared(); }
    void QuestionAsked() override { kirune_question(Cp932ToUtf8(Question()).c_str()); }
};

}  // namespace

std::unique_ptr<ScreenListener> CreateWebStoryLog()
{
    return std::make_unique<WebStoryLog>();
}

std::unique_ptr<Backend> CreateWebBackend(std::function<void(WebRequest)> requests)
{
    return std::make_unique<WebBackend>(std::move(requests));
}

void ReportWebRunEnded()
{
    kirune_ended();
}

void ReportWebSaved(const std::string& path)
{
    kirune_saved(path.c_str());
}

void ReportWebNotice(const std::string& line)
{
    kirune_notice(line.c_str());
}

}  // namespace kirune
