// Off-screen surfaces of black and white pixels, and the canvas that draws on them.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace kirune {

enum TColor : std::uint32_t { clBlack = 0x000000, clWhite = 0xFFFFFF };

// The pixels with Left <= x < Right and Top <= y < Bottom.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

TRect Intersection(const TRect& a, const TRect& b);
TRect Union(const TRect& a, const TRect& b);

struct TSize {
    int cx = 0;
    int cy = 0;
};

struct TPen {
    TColor Color = clBlack;
};

struct TBrush {
    TColor Color = clWhite;
};

struct TFont {
    std::string Name;
    int Size = 9;
    TColor Color = clBlack;
    // The code page of the text drawn: which bytes begin a double-byte character.
    CodePage Charset = CodePage::Japanese932;
};

class TBitmap;
class GlyphCache;

// Draws on one bitmap. Everything outside the bitmap is clipped away.
class TCanvas {
public:
    explicit TCanvas(TBitmap& surface) : surface_(surface) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    // Where text drawn white on black takes its characters' cells from, when set; without it
    // each character is drawn a pixel at a time.
    GlyphCache* Glyphs = nullptr;

    // Outline in the pen colour, inside in the brush colour: with both the same, a plain fill.
    void Rectangle(int x1, int y1, int x2, int y2);
    // A pixel-exact copy; where source and destination overlap, as if the source were read first.
    void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);
    // The whole bitmap, unscaled, with its top-left corner at (x, y).
    void Draw(int x, int y, const TBitmap& bitmap);
    // Text in the font colour on the brush colour, the top-left of its extent at (x, y).
    void TextOutAt(int x, int y, const std::string& text);
    // Width and height of the text in the glyph font.
    TSize TextExtent(const std::string& text) const;

private:
    TBitmap& surface_;
};

// What changed on a bitmap since it was last presented: first its rows may have moved up (a
// scroll), then the pixels in Rect changed.
struct TChanges {
    bool Scrolled = false;
    int ScrolledRows = 0;  // how far the rows moved up, modulo the height
    TRect Rect;
};

// One bit a pixel. The rows form a ring, so that moving every row up (a scroll) turns the ring
// instead of moving the pixels.
class TBitmap {
public:
    TBitmap();
    TBitmap(int width, int height);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width);
    void SetHeight(int height);

    TCanvas& Canvas() { return canvas_; }
    const TCanvas& Canvas() const { return canvas_; }

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    void Fill(const TRect& rect, TColor color);
    // Copies sourceRect of source (possibly this bitmap) to dest's top-left; clipped on both sides.
    void Copy(int destX, int destY, const TBitmap& source, const TRect& sourceRect);

    // What changed since the last TakeChanges, so that a mirror of this bitmap can follow it
    // by copying only that.
    TChanges TakeChanges() const;
    const TChanges& Changes() const { return changes_; }
    // Turns the ring of rows: row y shows what row y + rows showed, and the last rows show what
    // the first ones showed. For a mirror that replays a scroll before copying what changed.
    void RotateRowsUp(int rows);

    bool operator==(const TBitmap& other) const;

private:
    void Resize(int width, int height);
    void MarkChanged(const TRect& rect);
    void ScrollUp(int rows);
    // How many rows from row y on are stored one after the other, up to the end of the ring.
    int RowsStoredInOrder(int y) const;
    int PhysicalRow(int y) const { return y + origin_ < height_ ? y + origin_ : y + origin_ - height_; }
    std::uint64_t* Row(int y) { return bits_.get() + static_cast<std::size_t>(PhysicalRow(y)) * wordsPerRow_; }
    const std::uint64_t* Row(int y) const { return bits_.get() + static_cast<std::size_t>(PhysicalRow(y)) * wordsPerRow_; }
    // The row below / above a row, round the ring: stepping through rows without working out
    // each one's place anew.
    template <class Word>
    Word* NextRow(Word* row) const
    {
        row += wordsPerRow_;
        return row == bits_.get() + WordCount() ? bits_.get() : row;
    }
    template <class Word>
    Word* PreviousRow(Word* row) const
    {
        return (row == bits_.get() ? bits_.get() + WordCount() : row) - wordsPerRow_;
    }
    std::size_t WordCount() const { return static_cast<std::size_t>(wordsPerRow_) * static_cast<std::size_t>(height_); }
    void CopyBitsOf(const TBitmap& other);

    int width_ = 0;
    int height_ = 0;
    int wordsPerRow_ = 0;
    int origin_ = 0;                   // the physical row that shows row 0
    // Bit x % 64 of word x / 64 is pixel x; set means white. Not a vector, so that a new bitmap
    // is cleared by one memset rather than word by word.
    std::unique_ptr<std::uint64_t[]> bits_;
    mutable TChanges changes_;  // bookkeeping for the mirror, not part of the picture
    std::vector<std::uint64_t> scratch_;  // the rows a scroll keeps, reused
    TCanvas canvas_;
};

// The cells of characters drawn white on black, each drawn once and kept: drawing text is then
// one copy of whole rows instead of a fill and a pixel at a time. Owned by whoever draws, and
// handed to the canvases that draw for it.
class GlyphCache {
public:
    // The cell of a character (a byte, or lead byte << 8 | trail byte).
    const TBitmap& WhiteOnBlackCell(std::uint16_t code);

private:
    std::unordered_map<std::uint16_t, TBitmap> cells_;
};

}  // namespace kirune
