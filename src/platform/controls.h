// The window's components: the single-line edit field and the timer.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/application.h"

namespace kirune {

// A borderless single-line field laid over the window's client area. Its text is code page 932.
class TEdit : public TObject {
public:
    explicit TEdit(TForm& owner);

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // Gives the field the keyboard focus; it keeps it until another control takes it.
    void SetFocus();
    bool Focused() const { return owner_.ActiveControl == this; }

    std::function<void(TObject* sender, std::uint16_t& key, TShiftState shift)> OnKeyUp;

    // The field's own editing. The caret is a byte offset, always at a character boundary.
    std::size_t CaretPos() const { return caret_; }
    void InsertText(std::string_view text);
    void DeleteBackward();
    void DeleteForward();
    void MoveLeft();
    void MoveRight();
    void MoveHome();
    void MoveEnd();
    // Text an input method is composing, shown at the caret and not yet part of Text. The input
    // method puts its own cursor inside it (a byte offset), and marks the clause being converted,
    // which starts at that cursor and is `clauseLength` bytes long (0: no clause is marked).
    const std::string& Composition() const { return composition_; }
    std::size_t CompositionCursor() const { return compositionCursor_; }
    std::size_t ClauseLength() const { return clauseLength_; }
    void SetComposition(const std::string& composition, std::size_t cursor, std::size_t clauseLength);
    void SetComposition(const std::string& composition) { SetComposition(composition, composition.size(), 0); }
    // The composition becomes part of the text at the caret, as it stands.
    void CommitComposition();
    // Where an input method should place its candidate window, in client coordinates: one line
    // high at the field's top, from the start of the clause being converted (else of the
    // composition, which is the caret when nothing is composed) over that clause or the rest of
    // the composition, at least one pixel wide, and inside the field.
    TRect CompositionRect() const;
    // The first pixel column of the text that the field shows, so the caret stays in view.
    int ScrollX() const { return scrollX_; }

    TForm& Owner() { return owner_; }
    // The code page of its text, and the glyph cells it is drawn with: the application's.
    CodePage TextCodePage() const { return owner_.Application.TextCodePage; }
    GlyphCache* Glyphs() const { return owner_.Application.Glyphs.get(); }

private:
    void Changed();
    std::size_t PreviousBoundary(std::size_t pos) const;
    std::size_t NextBoundary(std::size_t pos) const;
    void KeepCaretInView();

    TForm& owner_;
    std::string text_;
    std::string composition_;
    std::size_t compositionCursor_ = 0;
    std::size_t clauseLength_ = 0;
    std::size_t caret_ = 0;
    int scrollX_ = 0;
    int left_ = 0;
    int top_ = 0;
    int width_ = 121;
    int height_ = 20;
    bool visible_ = true;
};

// Renders the field (black ground, white text along its top edge, the caret) onto a bitmap at
// its bounds, clipped to the bitmap.
void DrawEditField(const TEdit& field, TBitmap& target, bool showCaret);

// A periodic tick delivered by the message loop. Interval 0 stops it; setting the value it already
// has changes nothing; a new non-zero interval starts counting from now.
class TTimer : public TObject {
public:
    explicit TTimer(TForm& owner);
    ~TTimer() override;

    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t interval);
    bool Enabled = true;

    std::function<void(TObject* sender)> OnTimer;

    // For the message loop: true when a tick is due at `now`; taking it schedules the next one.
    bool Due(std::uint32_t now) const;
    void TakeTick(std::uint32_t now);
    // Milliseconds from now until the next tick; nullopt while stopped.
    std::optional<std::uint32_t> TimeToTick(std::uint32_t now) const;

private:
    TForm& owner_;
    std::uint32_t interval_ = 0;
    std::uint32_t nextDue_ = 0;
};

}  // namespace kirune
