// The edit field's state and editing, its picture, and the timer's schedule.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include <algorithm>

#include "text/text.h"

namespace kirune {

namespace {

constexpr int kCellWidth = 8;    // glyph font: single-byte width
constexpr int kTextHeight = 16;  // glyph font: height

int TextWidth(std::string_view text)
{
    TBitmap scratch;
    return scratch.Canvas().TextExtent(std::string(text)).cx;
}

}  // namespace

TEdit::TEdit(TForm& owner) : owner_(owner) {}

void TEdit::Changed()
{
    if (owner_.Application.MainForm() == &owner_) owner_.Application.Platform().FieldChanged(*this);
}

void TEdit::SetText(const std::string& text)
{
    text_ = text;
    caret_ = text_.size();
    composition_.clear();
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

std::size_t TEdit::PreviousBoundary(std::size_t pos) const
{
    std::size_t boundary = 0;
    for (std::size_t i = 0; i < pos;) {
        boundary = i;
        i += (IsLeadByte(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size()) ? 2 : 1;
    }
    return boundary;
}

std::size_t TEdit::NextBoundary(std::size_t pos) const
{
    if (pos >= text_.size()) return text_.size();
    return pos + ((IsLeadByte(static_cast<unsigned char>(text_[pos])) && pos + 1 < text_.size()) ? 2 : 1);
}

void TEdit::InsertText(std::string_view text)
{
    text_.insert(caret_, text);
    caret_ += text.size();
    KeepCaretInView();
    Changed();
}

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

void TEdit::SetComposition(const std::string& composition)
{
    composition_ = composition;
    KeepCaretInView();
    Changed();
}

void TEdit::KeepCaretInView()
{
    // Scroll sideways by whole characters' worth of pixels so that the caret (after any
    // composition) stays inside the field, with room for the caret line itself.
    const int caretX = TextWidth(std::string_view(text_).substr(0, caret_)) + TextWidth(composition_);
    const int room = std::max(width_ - 1, 0);
    if (caretX - scrollX_ > room) scrollX_ = caretX - room;
    if (caretX < scrollX_) scrollX_ = caretX;
    const int total = TextWidth(text_) + TextWidth(composition_);
    if (total - scrollX_ < room) scrollX_ = std::max(0, std::min(scrollX_, total - room));
    if (scrollX_ < 0) scrollX_ = 0;
}

void DrawEditField(const TEdit& field, TBitmap& target, bool showCaret)
{
    const TRect bounds = Intersection(field.BoundsRect(), {0, 0, target.Width(), target.Height()});
    if (bounds.IsEmpty()) return;
    // Draw the whole line on a strip, then copy the visible part into the field's rectangle.
    const std::string before = field.Text().substr(0, field.CaretPos());
    const std::string after = field.Text().substr(field.CaretPos());
    const std::string line = before + field.Composition() + after;
    TBitmap strip(std::max(field.ScrollX() + field.Width(), 1) + kCellWidth * 2, std::max(field.Height(), 1));
    strip.Canvas().Brush.Color = clBlack;
    strip.Canvas().Font.Color = clWhite;
    strip.Canvas().TextOutAt(0, 0, line);
    const int caretX = strip.Canvas().TextExtent(before).cx;
    if (!field.Composition().empty()) {
        // Underline the text being composed.
        const int width = strip.Canvas().TextExtent(field.Composition()).cx;
        strip.Fill({caretX, kTextHeight - 1, caretX + width, kTextHeight}, clWhite);
    }
    if (showCaret) {
        const int x = caretX + strip.Canvas().TextExtent(field.Composition()).cx;
        strip.Fill({x, 0, x + 1, kTextHeight}, clWhite);
    }
    target.Fill(bounds, clBlack);
    target.Copy(field.Left(), field.Top(), strip, {field.ScrollX(), 0, field.ScrollX() + field.Width(), field.Height()});
}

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
    if (interval == interval_) return;
    interval_ = interval;
    if (interval_ != 0) nextDue_ = owner_.Application.GetTickCount() + interval_;
}

bool TTimer::Due(std::uint32_t now) const
{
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
    const auto wait = static_cast<std::int32_t>(nextDue_ - now);
    return static_cast<std::uint32_t>(std::max(wait, 0));
}

}  // namespace kirune
