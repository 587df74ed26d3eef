// Off-screen surfaces of black and white pixels, one bit a pixel, and their canvas.
#include "platform/graphics.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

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
    : width_(other.width_), height_(other.height_), wordsPerRow_(other.wordsPerRow_), bits_(other.bits_), canvas_(*this)
{
}

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    width_ = other.width_;
    height_ = other.height_;
    wordsPerRow_ = other.wordsPerRow_;
    bits_ = other.bits_;
    changed_ = {0, 0, width_, height_};
    return *this;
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
    bits_.assign(static_cast<std::size_t>(wordsPerRow_) * static_cast<std::size_t>(height), 0);
    changed_ = {0, 0, width_, height_};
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

void TBitmap::Fill(const TRect& rect, TColor color)
{
    assert((color == clBlack || color == clWhite) && "only black and white exist");
    const TRect r = Intersection(rect, {0, 0, width_, height_});
    if (r.IsEmpty()) return;
    const std::uint64_t pattern = color == clWhite ? ~std::uint64_t{0} : 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        std::uint64_t* row = Row(y);
        for (int x = r.Left; x < r.Right;) {
            const int count = std::min(64 - (x & 63), r.Right - x);
            WriteBits(row, x, count, pattern);
            x += count;
        }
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

    // Read the whole source first, so that an overlapping copy within one bitmap is exact.
    const int words = (width + 63) / 64;
    std::vector<std::uint64_t> buffer(static_cast<std::size_t>(words) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint64_t* row = source.Row(src.Top + y);
        for (int w = 0; w < words; ++w) buffer[static_cast<std::size_t>(y * words + w)] = ReadBits(row, source.wordsPerRow_, src.Left + w * 64);
    }
    for (int y = 0; y < height; ++y) {
        std::uint64_t* row = Row(dest.Top + y);
        for (int w = 0; w < words; ++w) {
            const int count = std::min(64, width - w * 64);
            WriteBits(row, dest.Left + w * 64, count, buffer[static_cast<std::size_t>(y * words + w)]);
        }
    }
    MarkChanged(dest);
}

TRect TBitmap::TakeChanged()
{
    const TRect changed = changed_;
    changed_ = {};
    return changed;
}

bool TBitmap::operator==(const TBitmap& other) const
{
    return width_ == other.width_ && height_ == other.height_ && bits_ == other.bits_;
}

void TBitmap::MarkChanged(const TRect& rect)
{
    changed_ = Union(changed_, rect);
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
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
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

// The cell of a character in white on black, drawn once and kept: drawing text is then one
// copy of whole rows instead of a fill and a pixel at a time.
const TBitmap& WhiteOnBlackCell(std::uint16_t code)
{
    static std::unordered_map<std::uint16_t, TBitmap> cells;
    const auto found = cells.find(code);
    if (found != cells.end()) return found->second;
    TBitmap cell(code > 0xFF ? 16 : 8, kGlyphHeight);
    DrawGlyph(cell, 0, 0, code, clWhite);
    return cells.emplace(code, cell).first->second;
}

}  // namespace

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]));
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            code = static_cast<std::uint16_t>(code << 8 | static_cast<unsigned char>(text[i + 1]));
            ++i;
        }
        const int width = code > 0xFF ? 16 : 8;
        if (Font.Color == clWhite && Brush.Color == clBlack) {
            const TBitmap& cell = WhiteOnBlackCell(code);
            surface_.Copy(x, y, cell, {0, 0, cell.Width(), cell.Height()});
        } else {
            surface_.Fill({x, y, x + width, y + kGlyphHeight}, Brush.Color);
            DrawGlyph(surface_, x, y, code, Font.Color);
        }
        x += width;
    }
}

}  // namespace kirune
