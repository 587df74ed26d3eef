// The message pump, the run loop, forms and the error box.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/application.h"

#include <algorithm>

#include "platform/controls.h"
#include "platform/files.h"
#include "text/text.h"

namespace kirune {

TForm::TForm(TApplication& application) : Application(application) {}

TForm::~TForm() = default;

void TForm::SetCaption(const std::string& caption)
{
    caption_ = caption;
    if (Application.MainForm() == this) Application.Platform().SetCaption(caption_);
}

// Clearing the last source makes the next draw copy the whole bitmap, since the resized client no
// longer matches any earlier picture.
void TForm::SetClientSize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    client_.SetWidth(width);
    client_.SetHeight(height);
    lastSource_ = nullptr;
}

void TForm::DrawOnClient(int x, int y, const TBitmap& bitmap)
{
    // The window's picture mirrors the bitmap last presented at the origin: presenting it again
    // replays its scroll, if any, and copies only what changed since.
    const TChanges changes = bitmap.TakeChanges();
    if (!Application.Platform().ShowsPicture()) {
        lastSource_ = nullptr;
        return;
    }
    // Only a redraw of the same bitmap, at the origin and of the client's exact size, can rely on
    // client_ already holding its earlier contents. For example, drawing the same full-size bitmap
    // at (0,0) twice copies only changes.Rect the second time.
    const bool mirrored = lastSource_ == &bitmap && x == 0 && y == 0 && bitmap.Width() == client_.Width() && bitmap.Height() == client_.Height();
    TRect area{x, y, x + bitmap.Width(), y + bitmap.Height()};
    TRect shown = area;
    if (mirrored) {
        // Rows are rotated first so that the copy of the changed area lands on top of the scrolled
        // picture. A scroll moves every row, so the whole client is then shown.
        if (changes.Scrolled) client_.RotateRowsUp(changes.ScrolledRows);
        area = changes.Rect;
        shown = changes.Scrolled ? TRect{0, 0, clientWidth_, clientHeight_} : area;
    }
    // A draw anywhere but the origin forgets the source, so the next origin draw copies in full.
    lastSource_ = (x == 0 && y == 0) ? &bitmap : nullptr;
    // The source rectangle is the area shifted back into bitmap coordinates: drawn at (8,16), the
    // area {8,16,8+w,16+h} reads the bitmap's {0,0,w,h}.
    client_.Copy(area.Left, area.Top, bitmap, {area.Left - x, area.Top - y, area.Right - x, area.Bottom - y});
    // client_ is presented through `shown`, not through its own change record, which is therefore
    // dropped here.
    client_.TakeChanges();
    shown = Intersection(shown, {0, 0, clientWidth_, clientHeight_});
    // While an overlay is up, client_ keeps following the draws but is not presented;
    // ShowOverlay(nullptr) presents it whole.
    if (!shown.IsEmpty() && overlay_ == nullptr && Application.MainForm() == this) Application.PresentClient(client_, shown);
}

void TForm::ShowOverlay(const TBitmap* overlay)
{
    overlay_ = overlay;
    if (Application.MainForm() != this || !Application.Platform().ShowsPicture()) return;
    const TBitmap& shown = overlay_ != nullptr ? *overlay_ : client_;
    Application.PresentClient(shown, {0, 0, clientWidth_, clientHeight_});
}

void TForm::Close()
{
    // A second Close does nothing, so OnClose runs at most once per form.
    if (closed_) return;
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = TCloseAction::caFree;
    if (OnClose) OnClose(this, action);
    closed_ = true;
    // Only closing the main form ends the run loop; other forms just become closed.
    if (Application.MainForm() == this) Application.Terminate();
}

std::string Backend::ModuleFileName()
{
    return ExecutablePath();
}

bool Backend::HasRaised(EventKind kind) const
{
    return std::any_of(raised_.begin(), raised_.end(), [kind](const Event& event) { return event.Kind == kind; });
}

std::optional<Event> Backend::TakeRaised()
{
    // Raised events come out in the order they were queued.
    if (raised_.empty()) return std::nullopt;
    Event event = std::move(raised_.front());
    raised_.pop_front();
    return event;
}

TApplication::TApplication(Backend& backend) : backend_(backend) {}

TApplication::~TApplication()
{
    // Forms own their timers, which unregister themselves as the forms go.
    forms_.clear();
}

// Only the first form opens a window and becomes the main form. If OpenWindow throws, the form is
// still kept but mainForm_ stays null, so Run returns at once.
void TApplication::AddForm(std::unique_ptr<TForm> form)
{
    TForm* added = form.get();
    forms_.push_back(std::move(form));
    if (mainForm_ == nullptr) {
        // A window that cannot be made throws, and there is no main window then.
        backend_.OpenWindow(added->ClientWidth(), added->ClientHeight(), added->Caption());
        mainForm_ = added;
    }
}

void TApplication::AddTimer(TTimer* timer)
{
    timers_.push_back(timer);
}

void TApplication::RemoveTimer(TTimer* timer)
{
    // Erase-remove drops every copy of the pointer, not just the first.
    timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void TApplication::Run()
{
    if (mainForm_ == nullptr) return;
    backend_.ShowMainWindow();
    while (!terminated_) {
        ProcessMessages();
        if (terminated_) break;
        // A nullopt from TimeToNextTick (clock held, or no enabled timer with a wait) lets the
        // wait go on until an event comes.
        if (!WaitOnClock(TimeToNextTick())) break;
    }
}

void TApplication::ProcessMessages()
{
    while (!terminated_) {
        std::optional<Event> event = backend_.PollEvent();
        if (!event) break;
        Dispatch(*event);
    }
    // A timer's tick is the lowest-priority message: after the others, and one per pass. A
    // handler may add or remove timers, so the list is walked by position.
    for (std::size_t i = 0; i < timers_.size() && !terminated_; ++i) {
        TTimer* timer = timers_[i];
        // Checked again for each timer, because a handler earlier in the same pass may hold the
        // clock.
        if (pace_.Held()) break;
        // The time is read per timer, so a slow handler shifts the time the later timers see.
        const std::uint32_t now = GetTickCount();
        if (!timer->Enabled || !timer->Due(now)) continue;
        timer->TakeTick(now);
        if (timer->OnTimer) Guarded([&] { timer->OnTimer(timer); });
    }
}

void TApplication::WaitMessage(std::uint32_t timeoutMs)
{
    const std::optional<std::uint32_t> tick = TimeToNextTick();
    // The wait is cut short by the next tick. With a tick due in 5 ms and a timeout of 100, it
    // waits 5.
    WaitOnClock(tick ? std::min(*tick, timeoutMs) : timeoutMs);
}

bool TApplication::WaitOnClock(std::optional<std::uint32_t> timeout)
{
    // Without a timeout there is nothing to skip, so a hurried pump with no due timer still waits
    // for real.
    if (pace_.Hurrying() && !pace_.Held() && timeout) {
        // Events already waiting are taken by the next pump; the wait itself takes no time.
        pace_.Skip(*timeout);
        return true;
    }
    // A picture kept back while hurrying is handed over before sleeping, so the window is up to
    // date during the wait.
    FlushPresent();
    if (pace_.Held()) {
        if (backend_.WaitEvent(std::nullopt)) return true;
        // Nothing will ever come to end the hold (a headless run whose scripted events are
        // over): the run ends as it stands, showing what the reader looks at.
        Terminate();
        return false;
    }
    return backend_.WaitEvent(timeout);
}

void TApplication::SetHurrying(bool hurrying)
{
    if (pace_.Hurrying() == hurrying) return;
    pace_.SetHurrying(hurrying);
    // Ending a hurry presents at once whatever was kept back.
    if (!hurrying) FlushPresent();
}

void TApplication::PresentClient(const TBitmap& client, const TRect& shown)
{
    const std::uint32_t now = backend_.TickCount();
    // Unsigned subtraction stays correct across tick-count wraparound. With lastPresent_ at 1000
    // and now at 1010, the 10 ms gap is under one frame, so the area is only queued.
    if (pace_.Hurrying() && now - lastPresent_ < kFrameInterval) {
        // Queued areas grow by union, so several small presents within one frame become a single
        // larger one.
        pendingShown_ = pendingClient_ == nullptr ? shown : Union(pendingShown_, shown);
        pendingClient_ = &client;
        return;
    }
    // If the kept picture is this same bitmap, its queued area goes out with this present. A
    // different kept bitmap stays pending for FlushPresent.
    if (pendingClient_ == &client) {
        pendingClient_ = nullptr;
        backend_.Present(client, Union(pendingShown_, shown));
    } else {
        backend_.Present(client, shown);
    }
    lastPresent_ = now;
}

void TApplication::FlushPresent()
{
    if (pendingClient_ == nullptr) return;
    const TBitmap* client = pendingClient_;
    // Cleared before presenting, so the pending slot is already empty while the backend works.
    pendingClient_ = nullptr;
    backend_.Present(*client, pendingShown_);
    lastPresent_ = backend_.TickCount();
}

std::optional<std::uint32_t> TApplication::TimeToNextTick()
{
    // A held clock means no tick can be due, so callers wait without a deadline.
    if (pace_.Held()) return std::nullopt;
    std::optional<std::uint32_t> soonest;
    const std::uint32_t now = GetTickCount();
    for (TTimer* timer : timers_) {
        if (!timer->Enabled) continue;
        const std::optional<std::uint32_t> wait = timer->TimeToTick(now);
        if (wait && (!soonest || *wait < *soonest)) soonest = wait;
    }
    return soonest;
}

void TApplication::Dispatch(const Event& event)
{
    // Once the main window is closed or was never made, every event is dropped.
    if (mainForm_ == nullptr || mainForm_->Closed()) return;
    switch (event.Kind) {
    case EventKind::Expose:
        if (mainForm_->OnPaint) Guarded([&] { mainForm_->OnPaint(mainForm_); });
        break;
    case EventKind::CloseRequest:
        Guarded([&] { mainForm_->Close(); });
        break;
    case EventKind::DropFile:
        if (mainForm_->OnDropFile) Guarded([&] { mainForm_->OnDropFile(mainForm_, event.Text); });
        break;
    case EventKind::FileChanged:
        if (mainForm_->OnFileChanged) Guarded([&] { mainForm_->OnFileChanged(mainForm_, event.Text); });
        break;
    case EventKind::KeyDown:
    case EventKind::KeyUp:
    case EventKind::TypeText:
    case EventKind::Composition:
    case EventKind::Paste:
    case EventKind::FocusLost:
    case EventKind::Wheel: {
        if (OnReaderInput) {
            bool taken = false;
            Guarded([&] { taken = OnReaderInput(event); });
            if (taken) break;
        }
        // The key map turns the raw event into a reader action, a program key, or both, and may
        // act on the focused field directly.
        TEdit* field = mainForm_->ActiveControl;
        const KeyMap::Outcome outcome = keys_.Apply(event, field, backend_);
        if (outcome.Reader != ReaderAction::None) {
            Guarded([&] {
                // The reader's own handler gets the action first; the backend performs it only
                // when that handler is missing or returns false.
                if (!OnReaderKey || !OnReaderKey(outcome.Reader)) backend_.PerformReaderAction(outcome.Reader);
            });
        }
        if (outcome.ProgramKey && field != nullptr && field->OnKeyUp) {
            // Copied because OnKeyUp takes the key by reference and may change it.
            std::uint16_t key = outcome.ProgramKey->Key;
            Guarded([&] { field->OnKeyUp(field, key, outcome.ProgramKey->Shift); });
        }
        break;
    }
    }
}

void TApplication::FieldChanged(TEdit& field)
{
    keys_.FieldChanged(field);
    backend_.FieldChanged(field);
    // Hiding a field that the platform draws uncovers the window, which then repaints that area.
    const bool uncovered = fieldShown_ && !field.Visible();
    fieldShown_ = field.Visible();
    if (uncovered && !backend_.FieldEditsItself()) backend_.RequestRepaint();
}

std::optional<bool> TApplication::ImeOpenStatus()
{
    // When the backend reports composition events, the key map's composing state stands for the
    // input method being on.
    if (backend_.ReportsComposition()) return keys_.Composing();
    return backend_.ImeOpenStatus();
}

void TApplication::ShowException(const std::exception& error)
{
    std::string message = error.what();
    if (!message.empty()) {
        // The first byte of the last character decides, so a message ending in a
        // double-byte character gets its period too.
        std::size_t last = 0;
        // The loop steps one character at a time, so `last` ends on the first byte of the final
        // character rather than on a trail byte.
        for (std::size_t i = 0; i < message.size(); i += (IsLeadByte(static_cast<unsigned char>(message[i]), TextCodePage) ? 2 : 1)) last = i;
        // "Not found" becomes "Not found.", while "Error!" stays as it is, because '!' sorts
        // before '.'. A double-byte ending has a lead byte above '.' and so gets a period.
        if (static_cast<unsigned char>(message[last]) > '.') message += '.';
    }
    if (OnErrorBox) OnErrorBox(Title, message);
    backend_.ShowErrorBox(Title, message);
}

TImeContext ImeContextOf(TForm& window)
{
    // Any status at all, on or off, means an input method exists, so the context is non-null.
    return window.Application.ImeOpenStatus().has_value() ? TImeContext{&window.Application} : TImeContext{};
}

bool ImeIsOpen(TImeContext context)
{
    return context && context.Application->ImeOpenStatus().value_or(false);
}

// The context holds only the application pointer, so there is nothing to hand back.
void ReleaseImeContext(TForm&, TImeContext) {}

}  // namespace kirune
