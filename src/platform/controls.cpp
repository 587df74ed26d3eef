// The edit field's state and editing, its picture, and the timer's schedule.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include <algorithm>

#include "text/text.h"

namespace kirune {

namespace {

// Character cell width of the glyph font; DrawEditField uses it only to give the strip two cells
// of spare width past the visible part.
constexpr int kGlyphWidth = 8;   // glyph font: single-byte width
constexpr int kTextHeight = 16;  // glyph font: height
// Height of one line of the field; CompositionRect caps its height at this.
constexpr int kLineHeight = 20;  // one line of the field: a row of the grid
// The composition's underline runs in the free rows under the text, so it never hides a stroke:
// one pixel high, and two under the clause being converted.
constexpr int kUnderlineTop = kTextHeight + 1;

// Pixel width of text when drawn in the given code page, measured on a throwaway bitmap's canvas;
// caret, scroll and candidate-window positions are all worked out from this.
int TextWidth(std::string_view text, CodePage codePage)
{
    TBitmap scratch;
    scratch.Canvas().Font.Charset = codePage;
    return scratch.Canvas().TextExtent(std::string(text)).cx;
}

}  // namespace

TEdit::TEdit(TForm& owner) : owner_(owner) {}

// Only the main form's fields are reported to the application, so edits on any other form pass
// silently.
void TEdit::Changed()
{
    if (owner_.Application.MainForm() == &owner_) owner_.Application.FieldChanged(*this);
}

// Replacing the text puts the caret at its end and drops any composition; the scroll resets to 0
// before KeepCaretInView, so the view is worked out again from the start of the line.
void TEdit::SetText(const std::string& text)
{
    text_ = text;
    caret_ = text_.size();
    composition_.clear();
    compositionCursor_ = 0;
    clauseLength_ = 0;
    scrollX_ = 0;
    KeepCaretInView();
    Changed();
}

void TEdit::SetLeft(int left)
{
    left_ = left;
    Changed();
}

void TEdit::SetTop(int top)
{
    top_ = top;
    Changed();
}

void TEdit::SetWidth(int width)
{
    width_ = width;
    KeepCaretInView();
    Changed();
}

void TEdit::SetHeight(int height)
{
    height_ = height;
    Changed();
}

void TEdit::SetVisible(bool visible)
{
    visible_ = visible;
    Changed();
}

void TEdit::SetFocus()
{
    owner_.ActiveControl = this;
    Changed();
}

// Code page 932 bytes cannot be read backwards, because a trail byte can look like a lead byte, so
// the walk starts at the text's start and keeps the last character start before pos. For "A"
// followed by a lead and trail pair and pos 3, the walk visits 0 and then 1, and returns 1. A lead
// byte in the last position counts as one byte.
std::size_t TEdit::PreviousBoundary(std::size_t pos) const
{
    std::size_t boundary = 0;
    for (std::size_t i = 0; i < pos;) {
        boundary = i;
        i += (IsLeadByte(static_cast<unsigned char>(text_[i]), TextCodePage()) && i + 1 < text_.size()) ? 2 : 1;
    }
    return boundary;
}

// At or past the end the caret stays at the end; otherwise it steps over one byte, or two for a
// lead byte that has a trail.
std::size_t TEdit::NextBoundary(std::size_t pos) const
{
    if (pos >= text_.size()) return text_.size();
    return pos + ((IsLeadByte(static_cast<unsigned char>(text_[pos]), TextCodePage()) && pos + 1 < text_.size()) ? 2 : 1);
}

void TEdit::InsertText(std::string_view text)
{
    text_.insert(caret_, text);
    caret_ += text.size();
    KeepCaretInView();
    Changed();
}

// Removes the whole character before the caret, both bytes of a pair.
void TEdit::DeleteBackward()
{
    if (caret_ == 0) return;
    const std::size_t from = PreviousBoundary(caret_);
    text_.erase(from, caret_ - from);
    caret_ = from;
    KeepCaretInView();
    Changed();
}

void TEdit::DeleteForward()
{
    if (caret_ >= text_.size()) return;
    text_.erase(caret_, NextBoundary(caret_) - caret_);
    KeepCaretInView();
    Changed();
}

void TEdit::MoveLeft()
{
    caret_ = PreviousBoundary(caret_);
    KeepCaretInView();
    Changed();
}

void TEdit::MoveRight()
{
    caret_ = NextBoundary(caret_);
    KeepCaretInView();
    Changed();
}

void TEdit::MoveHome()
{
    caret_ = 0;
    KeepCaretInView();
    Changed();
}

void TEdit::MoveEnd()
{
    caret_ = text_.size();
    KeepCaretInView();
    Changed();
}

// The cursor is clamped to the composition and the clause to the bytes after the cursor: for a
// 6-byte composition, cursor 10 and clause 3 become 6 and 0.
void TEdit::SetComposition(const std::string& composition, std::size_t cursor, std::size_t clauseLength)
{
    composition_ = composition;
    compositionCursor_ = std::min(cursor, composition_.size());
    clauseLength_ = std::min(clauseLength, composition_.size() - compositionCursor_);
    KeepCaretInView();
    Changed();
}

// The composition is copied and cleared before InsertText, so the KeepCaretInView that InsertText
// runs measures the line without it.
void TEdit::CommitComposition()
{
    if (composition_.empty()) return;
    const std::string composed = composition_;
    composition_.clear();
    compositionCursor_ = 0;
    clauseLength_ = 0;
    InsertText(composed);
}

TRect TEdit::CompositionRect() const
{
    const std::string_view composition = composition_;
    // Where the composition starts on screen: the width of the text before the caret, less the
    // scroll.
    int from = TextWidth(std::string_view(text_).substr(0, caret_), TextCodePage()) - scrollX_;
    int to = from + TextWidth(composition, TextCodePage());
    if (clauseLength_ > 0) {
        from += TextWidth(composition.substr(0, compositionCursor_), TextCodePage());
        to = from + TextWidth(composition.substr(compositionCursor_, clauseLength_), TextCodePage());
    }
    // A zero or negative width counts as 1, so the clamps below keep from ≤ to−1 and the rectangle
    // stays at least one pixel wide inside the field.
    const int width = std::max(width_, 1);
    from = std::clamp(from, 0, width - 1);
    to = std::clamp(to, from + 1, width);
    return {left_ + from, top_, left_ + to, top_ + std::clamp(height_, 1, kLineHeight)};
}

void TEdit::KeepCaretInView()
{
    // Scroll sideways by whole characters' worth of pixels so that the caret stays inside the
    // field, with room for the caret line itself, and the clause being converted with it when
    // there is room. Without a composition the caret is where the text is edited; with one it is
    // where the input method puts it.
    const int textX = TextWidth(std::string_view(text_).substr(0, caret_), TextCodePage());
    const std::string_view composition = composition_;
    const int caretX = textX + TextWidth(composition.substr(0, compositionCursor_), TextCodePage());
    const int clauseEndX = caretX + TextWidth(composition.substr(compositionCursor_, clauseLength_), TextCodePage());
    // One pixel column is kept back for the caret line.
    const int room = std::max(width_ - 1, 0);
    // The clause's end is brought into view first and the caret after, so when both cannot fit the
    // caret wins.
    if (clauseEndX - scrollX_ > room) scrollX_ = clauseEndX - room;
    if (caretX - scrollX_ > room) scrollX_ = caretX - room;
    if (caretX < scrollX_) scrollX_ = caretX;
    const int total = TextWidth(text_, TextCodePage()) + TextWidth(composition, TextCodePage());
    // When the end of the line would leave empty room at the right, scroll back: total 50, room
    // 120 and scroll 30 give max(0, min(30, −70)) = 0.
    if (total - scrollX_ < room) scrollX_ = std::max(0, std::min(scrollX_, total - room));
    if (scrollX_ < 0) scrollX_ = 0;
}

void DrawEditField(const TEdit& field, TBitmap& target, bool showCaret)
{
    // Nothing is drawn when the field lies wholly outside the bitmap.
    const TRect bounds = Intersection(field.BoundsRect(), {0, 0, target.Width(), target.Height()});
    if (bounds.IsEmpty()) return;
    // Draw the whole line on a strip, then copy the visible part into the field's rectangle.
    const std::string before = field.Text().substr(0, field.CaretPos());
    const std::string after = field.Text().substr(field.CaretPos());
    const std::string line = before + field.Composition() + after;
    // The strip reaches from the line's start to the field's right edge, plus two glyph cells so
    // that a character cut by that edge is still drawn whole.
    TBitmap strip(std::max(field.ScrollX() + field.Width(), 1) + kGlyphWidth * 2, std::max(field.Height(), 1));
    strip.Canvas().Brush.Color = clBlack;
    strip.Canvas().Font.Color = clWhite;
    strip.Canvas().Font.Charset = field.TextCodePage();
    strip.Canvas().Glyphs = field.Glyphs();
    strip.Canvas().TextOutAt(0, 0, line);
    const std::string& composition = field.Composition();
    // The composition is drawn straight after the text before the caret, and the caret sits at the
    // input method's cursor inside it.
    const int compositionX = strip.Canvas().TextExtent(before).cx;
    const int caretX = compositionX + strip.Canvas().TextExtent(composition.substr(0, field.CompositionCursor())).cx;
    if (!composition.empty()) {
        const int width = strip.Canvas().TextExtent(composition).cx;
        strip.Fill({compositionX, kUnderlineTop, compositionX + width, kUnderlineTop + 1}, clWhite);
        if (field.ClauseLength() > 0) {
            const int clause = strip.Canvas().TextExtent(composition.substr(field.CompositionCursor(), field.ClauseLength())).cx;
            strip.Fill({caretX, kUnderlineTop, caretX + clause, kUnderlineTop + 2}, clWhite);
        }
    }
    if (showCaret) strip.Fill({caretX, 0, caretX + 1, kTextHeight}, clWhite);
    target.Fill(bounds, clBlack);
    target.Copy(field.Left(), field.Top(), strip, {field.ScrollX(), 0, field.ScrollX() + field.Width(), field.Height()});
}

// The timer registers with the owner's application for its whole life, and the destructor takes it
// off again.
TTimer::TTimer(TForm& owner) : owner_(owner)
{
    owner_.Application.AddTimer(this);
}

TTimer::~TTimer()
{
    owner_.Application.RemoveTimer(this);
}

void TTimer::SetInterval(std::uint32_t interval)
{
    // Setting the same interval returns early, so a running schedule is not restarted.
    if (interval == interval_) return;
    interval_ = interval;
    if (interval_ != 0) nextDue_ = owner_.Application.GetTickCount() + interval_;
}

bool TTimer::Due(std::uint32_t now) const
{
    // The signed difference keeps working across the counter's wrap: with nextDue 0xFFFFFFF0 and
    // now 0x10 it is 32, so the tick is due.
    return interval_ != 0 && static_cast<std::int32_t>(now - nextDue_) >= 0;
}

void TTimer::TakeTick(std::uint32_t now)
{
    // Ticks keep their period from the arming; missed ones do not bunch up.
    while (static_cast<std::int32_t>(now - nextDue_) >= 0) nextDue_ += interval_;
}

std::optional<std::uint32_t> TTimer::TimeToTick(std::uint32_t now) const
{
    if (interval_ == 0) return std::nullopt;
    // An overdue tick gives a negative wait, which becomes 0.
    const auto wait = static_cast<std::int32_t>(nextDue_ - now);
    return static_cast<std::uint32_t>(std::max(wait, 0));
}

}  // namespace kirune
