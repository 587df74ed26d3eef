// The reader's backlog: a text copy of the grid kept in step through the grid's listener, the
// ring of rows that left it, and drawing a page of them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/backlog.h"

#include <cassert>

#include "platform/graphics.h"
#include "screen/glyph_cell.h"
#include "text/text.h"

namespace kirune {

Backlog::Backlog() : ring_(kCapacity) {}

void Backlog::BytePrinted(char byte)
{
    // The grid breaks the line before a byte that would not fit, so the column is always inside.
    if (column_ >= kGridColumns) return;
    TextRow& row = screen_[static_cast<std::size_t>(row_)];
    row.Cells[static_cast<std::size_t>(column_)] = byte;
    ++column_;
    if (row.Length < column_) row.Length = static_cast<std::uint8_t>(column_);
}

void Backlog::LineBroken()
{
    column_ = 0;
    if (++row_ == kGridRows) {
        Push(screen_[0]);
        for (int r = 1; r < kGridRows; ++r) screen_[static_cast<std::size_t>(r - 1)] = screen_[static_cast<std::size_t>(r)];
        row_ = kGridRows - 1;
    }
    // The grid clears its bottom row on every line break, scrolled or not.
    screen_[kGridRows - 1] = TextRow{};
}

void Backlog::ScreenCleared()
{
    // Every row down to the cursor's keeps its place in the story, blank rows between text
    // included; the cursor's own row only when something was printed in it.
    int last = row_;
    if (screen_[static_cast<std::size_t>(row_)].Length == 0) --last;
    for (int r = 0; r <= last; ++r) Push(screen_[static_cast<std::size_t>(r)]);
    if (count_ > 0) ring_[(first_ + count_ - 1) % kCapacity].ClearedAfter = true;
    screen_.fill(TextRow{});
    row_ = 0;
    column_ = 0;
}

const TextRow& Backlog::Row(std::size_t index) const
{
    assert(index < count_ && "backlog row out of range");
    return ring_[(first_ + index) % kCapacity];
}

void Backlog::Push(const TextRow& row)
{
    if (count_ == kCapacity) {
        ring_[first_] = row;
        first_ = (first_ + 1) % kCapacity;
    } else {
        ring_[(first_ + count_) % kCapacity] = row;
        ++count_;
    }
}

void Backlog::Clear()
{
    first_ = 0;
    count_ = 0;
    screen_.fill(TextRow{});
    row_ = 0;
    column_ = 0;
}

void Backlog::Restore(std::vector<TextRow> rows, const std::array<TextRow, kGridRows>& screen, int row, int column)
{
    Clear();
    const std::size_t skip = rows.size() > kCapacity ? rows.size() - kCapacity : 0;
    for (std::size_t i = skip; i < rows.size(); ++i) Push(rows[i]);
    screen_ = screen;
    row_ = row;
    column_ = column;
}

TBitmap GlyphScratch(CodePage codePage, GlyphCache* glyphs)
{
    TBitmap glyph(20, 20);
    glyph.Canvas().Font.Name = "System";
    glyph.Canvas().Font.Size = 9;
    glyph.Canvas().Font.Charset = codePage;
    glyph.Canvas().Glyphs = glyphs;
    return glyph;
}

void DrawTextRow(TBitmap& picture, const TextRow& row, int top, TBitmap& glyph)
{
    // Cell by cell as the print drew them: a single-byte glyph in one cell, a double-byte one
    // drawn once over two cells.
    const CodePage codePage = glyph.Canvas().Font.Charset;
    for (int column = 0; column < row.Length; ++column) {
        const auto byte = static_cast<unsigned char>(row.Cells[static_cast<std::size_t>(column)]);
        const int left = kCellWidth * column;
        if (IsLeadByte(byte, codePage) && column + 1 < row.Length) {
            RenderGlyphCell(glyph, std::string(row.Cells.data() + column, 2), 20);
            picture.Copy(left, top, glyph, {0, 0, 20, 20});
            ++column;
        } else if (IsLeadByte(byte, codePage)) {
            RenderGlyphCell(glyph, std::string(1, static_cast<char>(byte)), 20);
            picture.Copy(left, top, glyph, {0, 0, 10, 20});
        } else {
            RenderGlyphCell(glyph, std::string(1, static_cast<char>(byte)), 10);
            picture.Copy(left, top, glyph, {0, 0, 20, 20});
        }
    }
    // A clear screen followed this row: a thin line in the cells' empty bottom pixels.
    if (row.ClearedAfter) picture.Fill({0, top + kCellHeight - 1, kClientWidth, top + kCellHeight}, clWhite);
}

void Backlog::DrawPage(TBitmap& picture, std::size_t rowsUp, TBitmap& glyph) const
{
    picture.Fill({0, 0, picture.Width(), picture.Height()}, clBlack);
    const std::size_t total = count_ + kGridRows;
    const std::size_t end = total - std::min(rowsUp, count_);
    const std::size_t begin = end - kGridRows;
    for (std::size_t i = begin; i < end; ++i) {
        const TextRow& row = i < count_ ? Row(i) : screen_[i - count_];
        DrawTextRow(picture, row, kCellHeight * static_cast<int>(i - begin), glyph);
    }
}

}  // namespace kirune
