// The reader's layer: hurry, backlog, help, and the state a resume needs.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/reader_layer.h"

#include <algorithm>

#include "shell/form1.h"

namespace kirune {

// Null-terminated so Show can count the lines; each empty string is drawn as a blank row inside
// the help box.
const char* const kReaderKeysHelp[] = {
    "The reader's keys",
    "",
    "Ctrl (hold)             hurry on to the next prompt",
    "Page Up, wheel up       read back: earlier rows",
    "Page Down, wheel down   forward again",
    "End, Escape             back to the story",
    "Ctrl+Plus, Ctrl+Minus   a larger or smaller picture",
    "F11                     full screen",
    "F1                      this help",
    "",
    "Any key closes this help.",
    nullptr,
};

// The scratch cell takes the form's text code page and the application's glyph cache, so the
// backlog and help draw the same glyphs the grid printed; view_ is the client's size, as DrawPage
// expects.
ReaderLayer::ReaderLayer(TForm1& form)
    : form_(form), view_(kClientWidth, kClientHeight), glyph_(GlyphScratch(form.TextCodePage(), form.Application.Glyphs.get()))
{
    // The form is held by reference and keeps pointers to the backlog and to this layer, so it
    // must outlive the layer; the destructor undoes both hooks.
    form.AddListener(backlog_);
    // A prompt is saved once the tick that opened it is over, when the line after it is next.
    auto tick = form.Timer1.OnTimer;
    // The timer handler already installed is captured by value and still runs first on every tick;
    // this wrapper only adds the prompt check after it.
    form.Timer1.OnTimer = [this, tick](TObject* sender) {
        // Read before the tick runs, so only the tick that opens the field counts as a new prompt,
        // not every tick while the field stays open.
        const bool fieldWasOpen = form_.Edit1.Visible();
        if (tick) tick(sender);
        if (!fieldWasOpen && form_.Edit1.Visible() && !form_.Closed()) {
            // A hurry stops at every prompt; Ctrl pressed anew hurries on.
            hurryArmed_ = false;
            SetHurry(false);
            // Runs after the wrapped tick has finished, so whatever OnPrompt captures sees the
            // prompt fully open.
            if (OnPrompt) OnPrompt();
        }
    };
    form.Application.OnReaderInput = [this](const Event& event) { return Input(event); };
}

ReaderLayer::~ReaderLayer()
{
    form_.RemoveListener(backlog_);
    form_.Application.OnReaderInput = nullptr;
}

// Returns true when the reader keeps the event for itself, false when it should go on to the
// story.
bool ReaderLayer::Input(const Event& event)
{
    // Taken before the key is handled, so the key that closes the backlog or help still counts as
    // shown for this event.
    const bool shown = help_ || ShowingBacklog();
    switch (event.Kind) {
    case EventKind::FocusLost:
        // A Ctrl released elsewhere is never seen: a hurry never outlives the focus.
        SetHurry(false);
        return false;
    case EventKind::KeyDown: {
        // Every key down resets this, so only the text event that directly follows a taken key is
        // swallowed.
        textAfterTakenKey_ = false;
        if (event.Key == kKeyCtrl) {
            // Repeats never re-arm: after a prompt disarms the hurry, a Ctrl still held keeps
            // repeating but hurries no more until it is pressed again.
            if (!event.Repeat) hurryArmed_ = true;
            if (hurryArmed_) SetHurry(true);
            return false;
        }
        const ReaderAction action = ReaderActionOf(event.Key, event.Shift);
        Key key = Key::Other;
        if (action == ReaderAction::BacklogUp) key = Key::Up;
        else if (action == ReaderAction::BacklogDown) key = Key::Down;
        else if (action == ReaderAction::Help) key = Key::Help;
        else if ((event.Key == kKeyEnd || event.Key == kKeyEscape) && (event.Shift & (ssCtrl | ssAlt | ssMeta)) == 0) key = Key::Leave;
        // With nothing shown, only reading back and help open something; every other key passes to
        // the story.
        if (!shown && key != Key::Up && key != Key::Help) return false;
        // Remembered so the matching key up is swallowed too, even when this press closed the
        // overlay.
        taken_.insert(event.Key);
        textAfterTakenKey_ = true;
        // A held key repeats: paging on, but the help that one press opened stays.
        if (!(event.Repeat && (help_ || key == Key::Help))) KeyPressed(key);
        return true;
    }
    case EventKind::KeyUp:
        if (event.Key == kKeyCtrl) {
            SetHurry(false);
            return false;
        }
        // erase gives 1 only when the key was taken on its way down.
        return taken_.erase(event.Key) != 0 || shown;
    case EventKind::TypeText: {
        const bool taken = textAfterTakenKey_ || shown;
        textAfterTakenKey_ = false;
        return taken;
    }
    case EventKind::Wheel:
        // Positive notches turn away from the reader: up, towards older rows.
        return event.Wheel != 0 && Wheel(-event.Wheel);
    case EventKind::Composition:
    case EventKind::Paste:
        return shown;
    default:
        return false;
    }
}

void ReaderLayer::SetHurry(bool held)
{
    form_.Application.SetHurrying(held);
}

bool ReaderLayer::KeyPressed(Key key)
{
    if (help_) {
        // Any key closes the help, and does nothing else.
        Leave();
        return true;
    }
    // One page is the grid's height in rows.
    const std::size_t page = kGridRows;
    switch (key) {
    case Key::Up:
        ScrollTo(rowsUp_ + page);
        return true;
    case Key::Down:
        if (!ShowingBacklog()) return false;
        // Kept from going below zero in size_t; a scroll that reaches 0 leaves the backlog through
        // ScrollTo.
        ScrollTo(rowsUp_ > page ? rowsUp_ - page : 0);
        return true;
    case Key::Leave:
        if (!ShowingBacklog()) return false;
        Leave();
        return true;
    case Key::Help:
        // Leave releases the backlog's hold on the clock before the help takes its own, so each
        // hold is matched by the one release in Leave.
        if (ShowingBacklog()) Leave();
        help_ = true;
        form_.Application.HoldClock();
        HideField();
        Show();
        return true;
    case Key::Other:
        break;
    }
    // Any other key while the backlog is shown is the backlog's, so nothing is typed unseen.
    return ShowingBacklog();
}

bool ReaderLayer::Wheel(int notches)
{
    if (help_) {
        Leave();
        return true;
    }
    // Two notches up from the bottom ask for 6 rows up, then clamped to the backlog's size.
    constexpr std::size_t kRowsPerNotch = 3;
    if (notches < 0) {
        ScrollTo(rowsUp_ + kRowsPerNotch * static_cast<std::size_t>(-notches));
        return true;
    }
    if (!ShowingBacklog()) return false;
    const std::size_t down = kRowsPerNotch * static_cast<std::size_t>(notches);
    ScrollTo(rowsUp_ > down ? rowsUp_ - down : 0);
    return true;
}

void ReaderLayer::ScrollTo(std::size_t rowsUp)
{
    // With 4 rows kept, a page up shows only 4 rows up; with none kept the result is 0, equal to
    // the current 0, and nothing happens.
    rowsUp = std::min(rowsUp, backlog_.Size());
    if (rowsUp == rowsUp_) return;
    if (rowsUp == 0) {
        // Reaching the bottom is going back.
        Leave();
        return;
    }
    const bool wasShowing = ShowingBacklog();
    rowsUp_ = rowsUp;
    // The clock is held and the field hidden only on entering the backlog, not on each further
    // scroll.
    if (!wasShowing) {
        form_.Application.HoldClock();
        HideField();
    }
    Show();
}

void ReaderLayer::Show()
{
    if (help_) {
        // The help lies over the picture, in a framed box of its own.
        view_ = form_.ClientPicture();
        int lines = 0;
        while (kReaderKeysHelp[lines] != nullptr) ++lines;
        // The box is the help's lines plus a blank row above and below, centred in whole rows by
        // the integer division.
        const int top = (kGridRows - lines - 2) / 2 * kCellHeight;
        const TRect box{kCellWidth * 2, top, kClientWidth - kCellWidth * 2, top + (lines + 2) * kCellHeight};
        view_.Fill(box, clWhite);
        // White, then black two pixels in, leaves a two-pixel white frame.
        view_.Fill({box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2}, clBlack);
        TBitmap& glyph = glyph_;
        for (int i = 0; i < lines; ++i) {
            TextRow row;
            const std::string_view text = kReaderKeysHelp[i];
            // Eight cells are lost: the box is inset two cells on each side and the text two more
            // inside it.
            row.Length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), kGridColumns - 8));
            std::copy_n(text.data(), row.Length, row.Cells.begin());
            TBitmap line(kClientWidth, kCellHeight);
            DrawTextRow(line, row, 0, glyph);
            // Only the box's inner width is copied, so a long row never spills over the frame.
            view_.Copy(box.Left + kCellWidth * 2, box.Top + kCellHeight * (i + 1), line, {0, 0, box.Width() - kCellWidth * 4, kCellHeight});
        }
    } else {
        backlog_.DrawPage(view_, rowsUp_, glyph_);
    }
    // The overlay points at view_, which lives as long as this layer.
    form_.ShowOverlay(&view_);
}

void ReaderLayer::Leave()
{
    // A no-op when nothing is shown, so the clock is never released without a hold.
    if (!help_ && !ShowingBacklog()) return;
    help_ = false;
    rowsUp_ = 0;
    form_.ShowOverlay(nullptr);
    ShowField();
    form_.Application.ReleaseClock();
}

// The field keeps its text and caret while the backlog or the help lies over it; only its
// picture goes. The script's clock is held meanwhile, so no line can look at it.
void ReaderLayer::HideField()
{
    // fieldHidden_ records that this layer hid the field, so ShowField never opens a field that
    // was closed before.
    if (!form_.Edit1.Visible()) return;
    fieldHidden_ = true;
    form_.Edit1.SetVisible(false);
}

void ReaderLayer::ShowField()
{
    if (!fieldHidden_) return;
    fieldHidden_ = false;
    form_.Edit1.SetVisible(true);
}

SavedState ReaderLayer::Capture() const
{
    SavedState state;
    // Without script lines the hash is 0.
    state.ScriptHash = form_.ScriptLines ? ScriptHash(*form_.ScriptLines) : 0;
    state.LineIndex = form_.LineIndex;
    state.AtPrompt = form_.Edit1.Visible();
    state.InputVarName = form_.InputVarName;
    state.FieldText = form_.Edit1.Text();
    state.FieldLeft = form_.Edit1.Left();
    state.FieldTop = form_.Edit1.Top();
    state.FieldWidth = form_.Edit1.Width();
    state.FieldHeight = form_.Edit1.Height();
    if (form_.VarNames) state.VarNames = *form_.VarNames;
    if (form_.VarValues) state.VarValues = *form_.VarValues;
    state.Caption = form_.Caption();
    state.Title = form_.Application.Title;
    state.CursorCol = form_.CursorCol;
    state.CursorRow = form_.CursorRow;
    // One bit per pixel, eight to a byte, the leftmost pixel in the top bit: pixel x 10 of row 0
    // is byte 1, mask 0x80 >> 2 = 0x20. Only pure white sets a bit; every other colour comes back
    // black.
    state.Picture.assign(std::size_t{kClientWidth} * kClientHeight / 8, 0);
    if (form_.ScreenBitmap) {
        for (int y = 0; y < kClientHeight; ++y)
            for (int x = 0; x < kClientWidth; ++x)
                if (form_.ScreenBitmap->Pixel(x, y) == clWhite) state.Picture[static_cast<std::size_t>((y * kClientWidth + x) / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    state.BacklogRows.reserve(backlog_.Size());
    // Oldest first, as Backlog::Restore expects when it keeps the newest kCapacity.
    for (std::size_t i = 0; i < backlog_.Size(); ++i) state.BacklogRows.push_back(backlog_.Row(i));
    state.ScreenRows = backlog_.Screen();
    state.ScreenRow = backlog_.ScreenRow();
    state.ScreenColumn = backlog_.ScreenColumn();
    return state;
}

bool ReaderLayer::Restore(const SavedState& state, std::string& problem)
{
    // Both refusals come before anything is changed, so a failed restore leaves the form as it
    // was.
    if (!form_.ScriptLines || !form_.ScreenBitmap || state.ScriptHash != ScriptHash(*form_.ScriptLines)) {
        problem = "the script has changed since it was saved";
        return false;
    }
    // An index equal to the script's length is allowed: the story has reached its end.
    if (static_cast<std::size_t>(state.LineIndex) > form_.ScriptLines->size()) {
        problem = "the save points past the end of the script";
        return false;
    }
    // Names and values are paired by index.
    for (std::size_t i = 0; i < state.VarNames.size(); ++i) form_.SetVariable(state.VarNames[i], state.VarValues[i]);
    form_.LineIndex = state.LineIndex;
    form_.InputVarName = state.InputVarName;
    form_.SetCaption(state.Caption);
    form_.Application.Title = state.Title;
    form_.CursorCol = state.CursorCol;
    form_.CursorRow = state.CursorRow;
    form_.TrailPending = false;
    // The reverse of Capture's bit packing.
    for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x) {
            const bool white = (state.Picture[static_cast<std::size_t>((y * kClientWidth + x) / 8)] & (0x80 >> (x % 8))) != 0;
            form_.ScreenBitmap->SetPixel(x, y, white ? clWhite : clBlack);
        }
    backlog_.Restore(state.BacklogRows, state.ScreenRows, state.ScreenRow, state.ScreenColumn);
    // The field is opened here directly; the timer wrapper sees it already open on its next tick,
    // so OnPrompt is not fired for a restored prompt.
    if (state.AtPrompt) {
        form_.Timer1.SetInterval(0);
        form_.Edit1.SetText(state.FieldText);
        form_.Edit1.SetLeft(state.FieldLeft);
        form_.Edit1.SetTop(state.FieldTop);
        form_.Edit1.SetWidth(state.FieldWidth);
        form_.Edit1.SetHeight(state.FieldHeight);
        form_.Edit1.SetVisible(true);
        form_.Edit1.SetFocus();
    }
    form_.PresentScreen();
    return true;
}

}  // namespace kirune
