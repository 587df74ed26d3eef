// Off-screen surfaces of black and white pixels, one bit a pixel, and their canvas.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/graphics.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/glyph_font.h"
#include "text/text.h"

namespace kirune {

namespace {

constexpr int kGlyphHeight = 16;

std::uint64_t LowMask(int bits)
{
    return bits >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
}

// Up to 64 bits of a row, starting at bit `from`; bits past the row's last word read as 0.
std::uint64_t ReadBits(const std::uint64_t* row, int wordsPerRow, int from)
{
    const int word = from >> 6;
    const int shift = from & 63;
    std::uint64_t value = row[word] >> shift;
    if (shift != 0 && word + 1 < wordsPerRow) value |= row[word + 1] << (64 - shift);
    return value;
}

// Writes `count` (1-64) bits of value into a row at bit `to`.
void WriteBits(std::uint64_t* row, int to, int count, std::uint64_t value)
{
    const int word = to >> 6;
    const int shift = to & 63;
    const std::uint64_t mask = LowMask(count);
    value &= mask;
    row[word] = (row[word] & ~(mask << shift)) | (value << shift);
    if (shift != 0 && shift + count > 64) {
        const int spill = shift + count - 64;
        row[word + 1] = (row[word + 1] & ~LowMask(spill)) | (value >> (64 - shift));
    }
}

}  // namespace

TRect Intersection(const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
}

TRect Union(const TRect& a, const TRect& b)
{
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

TBitmap::TBitmap() : canvas_(*this) {}

TBitmap::TBitmap(int width, int height) : canvas_(*this)
{
    Resize(width, height);
}

TBitmap::TBitmap(const TBitmap& other)
    : width_(other.width_), height_(other.height_), wordsPerRow_(other.wordsPerRow_), origin_(other.origin_), canvas_(*this)
{
    CopyBitsOf(other);
    changes_.Rect = {0, 0, width_, height_};
}

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    wordsPerRow_ = other.wordsPerRow_;
    origin_ = other.origin_;
    CopyBitsOf(other);
    changes_ = {};
    changes_.Rect = {0, 0, width_, height_};
    return *this;
}

void TBitmap::CopyBitsOf(const TBitmap& other)
{
    // A copy of the other's words, its size already taken.
    bits_.reset(new std::uint64_t[WordCount()]);
    if (WordCount() > 0) std::memcpy(bits_.get(), other.bits_.get(), sizeof(std::uint64_t) * WordCount());
}

void TBitmap::SetWidth(int width)
{
    Resize(width, height_);
}

void TBitmap::SetHeight(int height)
{
    Resize(width_, height);
}

void TBitmap::Resize(int width, int height)
{
    assert(width >= 0 && height >= 0 && "negative bitmap size");
    // A resized surface starts black; nothing here relies on keeping old pixels across a resize.
    width_ = width;
    height_ = height;
    wordsPerRow_ = (width + 63) / 64;
    origin_ = 0;
    bits_.reset(new std::uint64_t[WordCount()]);
    std::memset(bits_.get(), 0, sizeof(std::uint64_t) * WordCount());
    changes_ = {};
    changes_.Rect = {0, 0, width_, height_};
}

TColor TBitmap::Pixel(int x, int y) const
{
    assert(x >= 0 && x < width_ && y >= 0 && y < height_ && "pixel off the bitmap");
    return (Row(y)[x >> 6] >> (x & 63)) & 1 ? clWhite : clBlack;
}

void TBitmap::SetPixel(int x, int y, TColor color)
{
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
    const std::uint64_t bit = std::uint64_t{1} << (x & 63);
    if (color == clWhite) Row(y)[x >> 6] |= bit;
    else Row(y)[x >> 6] &= ~bit;
    MarkChanged({x, y, x + 1, y + 1});
}

int TBitmap::RowsStoredInOrder(int y) const
{
    // Rows y, y + 1, ... lie one after the other in memory until the ring wraps.
    return y + origin_ < height_ ? height_ - origin_ - y : height_ - y;
}

void TBitmap::Fill(const TRect& rect, TColor color)
{
    assert((color == clBlack || color == clWhite) && "only black and white exist");
    const TRect r = Intersection(rect, {0, 0, width_, height_});
    if (r.IsEmpty()) return;
    if (r.Left == 0 && r.Right == width_ && (width_ & 63) == 0) {
        // Whole rows of whole words (a clear of the screen): one memset for each run of rows
        // stored in order.
        const int fillByte = color == clWhite ? 0xFF : 0;
        for (int y = r.Top; y < r.Bottom;) {
            const int rows = std::min(r.Bottom - y, RowsStoredInOrder(y));
            std::memset(Row(y), fillByte, sizeof(std::uint64_t) * static_cast<std::size_t>(wordsPerRow_) * static_cast<std::size_t>(rows));
            y += rows;
        }
        MarkChanged(r);
        return;
    }
    // The masks of the first and last words are the same on every row.
    const int firstWord = r.Left >> 6;
    const int lastWord = (r.Right - 1) >> 6;
    std::uint64_t firstMask = ~std::uint64_t{0} << (r.Left & 63);
    const std::uint64_t lastMask = LowMask(((r.Right - 1) & 63) + 1);
    if (firstWord == lastWord) firstMask &= lastMask;
    const std::uint64_t bits = color == clWhite ? ~std::uint64_t{0} : 0;
    std::uint64_t* row = Row(r.Top);
    for (int y = r.Top; y < r.Bottom; ++y, row = NextRow(row)) {
        row[firstWord] = (row[firstWord] & ~firstMask) | (bits & firstMask);
        if (firstWord == lastWord) continue;
        for (int w = firstWord + 1; w < lastWord; ++w) row[w] = bits;
        row[lastWord] = (row[lastWord] & ~lastMask) | (bits & lastMask);
    }
    MarkChanged(r);
}

void TBitmap::Copy(int destX, int destY, const TBitmap& source, const TRect& sourceRect)
{
    // Clip against the source, then against the destination, moving both rectangles together.
    TRect src = Intersection(sourceRect, {0, 0, source.width_, source.height_});
    if (src.IsEmpty()) return;
    destX += src.Left - sourceRect.Left;
    destY += src.Top - sourceRect.Top;
    const TRect dest = Intersection({destX, destY, destX + src.Width(), destY + src.Height()}, {0, 0, width_, height_});
    if (dest.IsEmpty()) return;
    src.Left += dest.Left - destX;
    src.Top += dest.Top - destY;
    const int width = dest.Width();
    const int height = dest.Height();

    // Every row but the first ones moving up over the full width: a scroll, which turns the ring.
    if (&source == this && src.Left == 0 && width == width_ && dest.Top == 0 && src.Top > 0 && src.Bottom == height_) {
        ScrollUp(src.Top);
        return;
    }

    const int words = (width + 63) / 64;
    // Rows of whole words at the same place in both rows move as plain memory; memmove handles
    // overlap within one row, and the row order handles overlap between rows.
    const bool wholeWords = (src.Left & 63) == 0 && (dest.Left & 63) == 0 &&
                            ((width & 63) == 0 || (dest.Right == width_ && src.Left + width == source.width_));
    if (wholeWords && &source != this && words == wordsPerRow_ && words == source.wordsPerRow_) {
        // Whole rows from another bitmap (a present of the whole screen): one move for each run
        // of rows stored in order in both.
        for (int y = 0; y < height;) {
            const int rows = std::min({height - y, RowsStoredInOrder(dest.Top + y), source.RowsStoredInOrder(src.Top + y)});
            std::memcpy(Row(dest.Top + y), source.Row(src.Top + y), sizeof(std::uint64_t) * static_cast<std::size_t>(words) * static_cast<std::size_t>(rows));
            y += rows;
        }
        MarkChanged(dest);
        return;
    }
    if (wholeWords) {
        const bool upwards = &source == this && dest.Top > src.Top;
        for (int i = 0; i < height; ++i) {
            const int y = upwards ? height - 1 - i : i;
            std::memmove(Row(dest.Top + y) + (dest.Left >> 6), source.Row(src.Top + y) + (src.Left >> 6), sizeof(std::uint64_t) * static_cast<std::size_t>(words));
        }
        MarkChanged(dest);
        return;
    }
    const bool upwardsCopy = &source == this && dest.Top > src.Top;
    if (words == 1) {
        // Narrow copies (a glyph, a cell) with the shifts and masks worked out once.
        const int sourceWord = src.Left >> 6;
        const int sourceShift = src.Left & 63;
        const bool sourceSpans = sourceShift != 0 && sourceWord + 1 < source.wordsPerRow_;
        const int destWord = dest.Left >> 6;
        const int destShift = dest.Left & 63;
        const bool destSpans = destShift + width > 64;
        const std::uint64_t mask = LowMask(width);
        const int first = upwardsCopy ? height - 1 : 0;
        const std::uint64_t* from = source.Row(src.Top + first);
        std::uint64_t* to = Row(dest.Top + first);
        for (int i = 0; i < height; ++i) {
            std::uint64_t value = from[sourceWord] >> sourceShift;
            if (sourceSpans) value |= from[sourceWord + 1] << (64 - sourceShift);
            value &= mask;
            to[destWord] = (to[destWord] & ~(mask << destShift)) | (value << destShift);
            if (destSpans) to[destWord + 1] = (to[destWord + 1] & ~(mask >> (64 - destShift))) | (value >> (64 - destShift));
            if (upwardsCopy) {
                from = source.PreviousRow(from);
                to = PreviousRow(to);
            } else {
                from = source.NextRow(from);
                to = NextRow(to);
            }
        }
        MarkChanged(dest);
        return;
    }
    // Row by row, in the order that reads each source row before it is overwritten; a row is
    // read whole before it is written, for overlap within one row.
    std::uint64_t small[16];
    std::vector<std::uint64_t> large;
    std::uint64_t* buffer = small;
    if (words > 16) {
        large.resize(static_cast<std::size_t>(words));
        buffer = large.data();
    }
    for (int i = 0; i < height; ++i) {
        const int y = upwardsCopy ? height - 1 - i : i;
        const std::uint64_t* from = source.Row(src.Top + y);
        for (int w = 0; w < words; ++w) buffer[w] = ReadBits(from, source.wordsPerRow_, src.Left + w * 64);
        std::uint64_t* row = Row(dest.Top + y);
        for (int w = 0; w < words; ++w) WriteBits(row, dest.Left + w * 64, std::min(64, width - w * 64), buffer[w]);
    }
    MarkChanged(dest);
}

void TBitmap::ScrollUp(int rows)
{
    // The last rows keep what they showed: save them, turn the ring, put them back.
    const std::size_t keptWords = static_cast<std::size_t>(rows) * static_cast<std::size_t>(wordsPerRow_);
    if (scratch_.size() < keptWords) scratch_.resize(keptWords);
    std::uint64_t* kept = scratch_.data();
    for (int i = 0; i < rows; ++i) std::memcpy(kept + static_cast<std::size_t>(i * wordsPerRow_), Row(height_ - rows + i), sizeof(std::uint64_t) * static_cast<std::size_t>(wordsPerRow_));
    RotateRowsUp(rows);
    for (int i = 0; i < rows; ++i) std::memcpy(Row(height_ - rows + i), kept + static_cast<std::size_t>(i * wordsPerRow_), sizeof(std::uint64_t) * static_cast<std::size_t>(wordsPerRow_));

    // A mirror that turns its own ring the same way differs from this bitmap where the changes
    // before the scroll were, now moved up, and in the rows that came round to the bottom.
    TRect& rect = changes_.Rect;
    if (!rect.IsEmpty()) {
        rect = Intersection({rect.Left, rect.Top - rows, rect.Right, rect.Bottom - rows}, {0, 0, width_, height_});
    }
    rect = Union(rect, {0, height_ - rows, width_, height_});
    changes_.Scrolled = true;
    changes_.ScrolledRows = (changes_.ScrolledRows + rows) % height_;
}

void TBitmap::RotateRowsUp(int rows)
{
    assert(rows >= 0 && rows <= height_ && "rotation beyond the height");
    origin_ = (origin_ + rows) % std::max(height_, 1);
}

TChanges TBitmap::TakeChanges() const
{
    const TChanges changes = changes_;
    changes_ = {};
    return changes;
}

bool TBitmap::operator==(const TBitmap& other) const
{
    if (width_ != other.width_ || height_ != other.height_) return false;
    // Runs of rows stored in order in both compare as one block each.
    for (int y = 0; y < height_;) {
        const int rows = std::min({height_ - y, RowsStoredInOrder(y), other.RowsStoredInOrder(y)});
        if (std::memcmp(Row(y), other.Row(y), sizeof(std::uint64_t) * static_cast<std::size_t>(wordsPerRow_) * static_cast<std::size_t>(rows)) != 0) return false;
        y += rows;
    }
    return true;
}

void TBitmap::MarkChanged(const TRect& rect)
{
    changes_.Rect = Union(changes_.Rect, rect);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    surface_.Fill({x1, y1, x2, y2}, Pen.Color);
    if (Brush.Color != Pen.Color) surface_.Fill({x1 + 1, y1 + 1, x2 - 1, y2 - 1}, Brush.Color);
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect)
{
    assert(dest.Width() == sourceRect.Width() && dest.Height() == sourceRect.Height() && "stretching copy");
    surface_.Copy(dest.Left, dest.Top, source.surface_, sourceRect);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    surface_.Copy(x, y, bitmap, {0, 0, bitmap.Width(), bitmap.Height()});
}

TSize TCanvas::TextExtent(const std::string& text) const
{
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(text[i]), Font.Charset) && i + 1 < text.size()) {
            width += 16;
            ++i;
        } else {
            width += 8;
        }
    }
    return {width, kGlyphHeight};
}

namespace {

// Draws a character's glyph, or the hollow box of a character no font has, in the font colour
// over a cell already filled with the brush colour.
void DrawGlyph(TBitmap& surface, int x, int y, std::uint16_t code, TColor color)
{
    const GlyphImage glyph = FindGlyph(code);
    const int width = code > 0xFF ? 16 : 8;
    if (glyph.Rows == nullptr) {
        const int left = x + 1;
        const int right = x + width - 1;
        surface.Fill({left, y + 2, right, y + 3}, color);
        surface.Fill({left, y + 13, right, y + 14}, color);
        surface.Fill({left, y + 2, left + 1, y + 14}, color);
        surface.Fill({right - 1, y + 2, right, y + 14}, color);
        return;
    }
    const int bytesPerRow = (glyph.Width + 7) / 8;
    for (int row = 0; row < glyph.Height; ++row) {
        const std::uint8_t* bits = glyph.Rows + row * bytesPerRow;
        for (int column = 0; column < glyph.Width; ++column) {
            if (bits[column / 8] & (0x80 >> (column % 8))) surface.SetPixel(x + column, y + row, color);
        }
    }
}

}  // namespace

const TBitmap& GlyphCache::WhiteOnBlackCell(std::uint16_t code)
{
    const auto found = cells_.find(code);
    if (found != cells_.end()) return found->second;
    TBitmap cell(code > 0xFF ? 16 : 8, kGlyphHeight);
    DrawGlyph(cell, 0, 0, code, clWhite);
    return cells_.emplace(code, cell).first->second;
}

void TCanvas::TextOutAt(int x, int y, const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]));
        if (IsLeadByte(static_cast<unsigned char>(text[i]), Font.Charset) && i + 1 < text.size()) {
            code = static_cast<std::uint16_t>(code << 8 | static_cast<unsigned char>(text[i + 1]));
            ++i;
        }
        const int width = code > 0xFF ? 16 : 8;
        if (Glyphs != nullptr && Font.Color == clWhite && Brush.Color == clBlack) {
            const TBitmap& cell = Glyphs->WhiteOnBlackCell(code);
            surface_.Copy(x, y, cell, {0, 0, cell.Width(), cell.Height()});
        } else {
            surface_.Fill({x, y, x + width, y + kGlyphHeight}, Brush.Color);
            DrawGlyph(surface_, x, y, code, Font.Color);
        }
        x += width;
    }
}

}  // namespace kirune
