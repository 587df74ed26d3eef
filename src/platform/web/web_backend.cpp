// The browser backend. The page queues its events (keys, typed and composed text, the close
// control) and never calls into the program; the program takes them when it pumps, and yields to
// the browser only in WaitEvent (and while an error box is up), through the calls declared in
// web_library.js. The canvas shows the client picture with the open field drawn over it as the
// headless backend draws it; a hidden text box kept at the field's caret takes the typing, so the
// browser's input method composes in place.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_backend.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/encoding.h"
#include "platform/graphics.h"
#include "screen/rows.h"
#include "text/text.h"

extern "C" {
// Defined by web_library.js.
int kirune_next_event(int* key, int* shift, char** text);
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
}

namespace kirune {

namespace {

// What the page queues, as web_library.js numbers it.
enum PageEvent {
    kPageNone = 0,
    kPageClose = 2,
    kPageKeyUp = 3,
    kPageEdit = 4,         // an editing key pressed in the field: the key's number in Key
    kPageText = 5,         // text typed, confirmed or pasted into the field
    kPageComposition = 6,  // the input method's text being composed; empty when it ends
};

enum EditKey { kEditBackspace = 1, kEditDelete, kEditLeft, kEditRight, kEditHome, kEditEnd };

// Canvas pixels are bytes R, G, B, A in memory.
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

class WebBackend : public Backend {
public:
    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now())); }

    std::optional<Event> PollEvent() override
    {
        if (!pending_.empty()) {
            Event event = std::move(pending_.front());
            pending_.pop_front();
            return event;
        }
        while (true) {
            int key = 0;
            int shift = 0;
            char* raw = nullptr;
            const int kind = kirune_next_event(&key, &shift, &raw);
            std::string text = raw != nullptr ? raw : "";
            std::free(raw);
            switch (kind) {
            case kPageNone:
                return std::nullopt;
            case kPageClose:
                return Event{EventKind::CloseRequest, 0, 0, {}};
            case kPageKeyUp:
                return Event{EventKind::KeyUp, static_cast<std::uint16_t>(key), static_cast<TShiftState>(shift), {}};
            case kPageEdit:
                Edit(key);
                break;
            case kPageText:
                if (FieldOpen() && !text.empty()) field_->InsertText(Utf8ToCp932(text));
                break;
            case kPageComposition:
                SetComposition(text);
                break;
            default:
                break;
            }
        }
    }

    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override
    {
        if (!pending_.empty()) return true;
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
        width_ = clientWidth;
        height_ = clientHeight;
        composite_ = TBitmap(clientWidth, clientHeight);
        composite_.Fill({0, 0, clientWidth, clientHeight}, clBlack);
        kirune_open_window(clientWidth, clientHeight, Cp932ToUtf8(caption).c_str());
    }

    void ShowWindow() override
    {
        Compose({0, 0, width_, height_});
        pending_.push_back(Event{EventKind::Expose, 0, 0, {}});
    }

    void SetCaption(const std::string& caption) override { kirune_set_caption(Cp932ToUtf8(caption).c_str()); }

    void Present(const TBitmap& client, const TRect& changed) override
    {
        picture_ = &client;
        Compose(changed);
    }

    void FieldChanged(TEdit& field) override
    {
        // The field is a component of the form, which the program changes through this very
        // pointer; the backend edits it the same way on the user's keys.
        field_ = &field;
        const bool visible = field.Visible();
        if (fieldWasVisible_ && !visible) pending_.push_back(Event{EventKind::Expose, 0, 0, {}});
        fieldWasVisible_ = visible;
        if (!FieldOpen()) composing_ = false;
        PlaceTextBox();

        const TRect now = visible ? Intersection(field.BoundsRect(), {0, 0, width_, height_}) : TRect{};
        const TRect dirty = Union(fieldRect_, now);
        fieldRect_ = now;
        Compose(dirty);
    }

    std::optional<bool> ImeOpenStatus() override { return composing_; }

    void ShowErrorBox(const std::string& caption, const std::string& message) override
    {
        kirune_error_box(Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(message).c_str());
    }

private:
    bool FieldOpen() const { return field_ != nullptr && field_->Visible() && field_->Focused(); }

    void Edit(int key)
    {
        if (!FieldOpen() || composing_) return;
        switch (key) {
        case kEditBackspace: field_->DeleteBackward(); break;
        case kEditDelete: field_->DeleteForward(); break;
        case kEditLeft: field_->MoveLeft(); break;
        case kEditRight: field_->MoveRight(); break;
        case kEditHome: field_->MoveHome(); break;
        case kEditEnd: field_->MoveEnd(); break;
        default: break;
        }
    }

    // The input method's text being composed, in UTF-8; empty when the composition has ended.
    void SetComposition(const std::string& utf8)
    {
        const bool open = FieldOpen();
        composing_ = open && !utf8.empty();
        if (!open) return;
        const std::string text = Utf8ToCp932(utf8);
        if (text != field_->Composition()) field_->SetComposition(text);
    }

    // The page keeps its text box (and so the input method's candidate window) at the caret.
    void PlaceTextBox()
    {
        if (!FieldOpen()) {
            kirune_field(0, 0, 0, 0, 0, 0);
            return;
        }
        const std::string before = field_->Text().substr(0, field_->CaretPos());
        const int caretX = field_->Left() + measure_.Canvas().TextExtent(before).cx - field_->ScrollX();
        kirune_field(1, field_->Left(), field_->Top(), field_->Width(), field_->Height(), caretX);
    }

    // What the canvas shows in `area` is made again from the client picture and the open field,
    // and only that area is written to the canvas.
    void Compose(TRect area)
    {
        area = Intersection(area, {0, 0, width_, height_});
        if (area.IsEmpty()) return;
        if (picture_ != nullptr) composite_.Copy(area.Left, area.Top, *picture_, area);
        else composite_.Fill(area, clBlack);
        if (!fieldRect_.IsEmpty() && !Intersection(area, fieldRect_).IsEmpty()) {
            DrawEditField(*field_, composite_, false);
            area = Union(area, fieldRect_);
        }
        pixels_.resize(static_cast<std::size_t>(area.Width()) * static_cast<std::size_t>(area.Height()));
        std::uint32_t* out = pixels_.data();
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x) *out++ = composite_.Pixel(x, y) == clWhite ? kOpaqueWhite : kOpaqueBlack;
        kirune_present(pixels_.data(), area.Left, area.Top, area.Width(), area.Height());
    }

    int width_ = 0;
    int height_ = 0;
    const TBitmap* picture_ = nullptr;  // the client picture last presented
    TBitmap composite_;                 // what the canvas shows: the picture with the open field
    TBitmap measure_{1, 1};             // for measuring the field's text
    std::vector<std::uint32_t> pixels_;  // the area being written to the canvas
    TEdit* field_ = nullptr;
    TRect fieldRect_;  // where the field is drawn over the picture; empty while hidden
    bool fieldWasVisible_ = false;
    bool composing_ = false;
    std::deque<Event> pending_;  // events the backend itself raises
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

std::unique_ptr<Backend> CreateWebBackend()
{
    return std::make_unique<WebBackend>();
}

void ReportWebRunEnded()
{
    kirune_ended();
}

}  // namespace kirune
