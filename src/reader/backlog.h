// The reader's backlog: the rows of text that scrolled off the top of the grid or that a clear
// screen wiped, kept as the bytes printed into them, and the page of them the reader looks at.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/form1.h"

namespace kirune {

class TBitmap;

// One row of the grid as printed: the byte in each cell from the left, and whether a clear
// screen followed it (drawn as a thin line under the row).
struct TextRow {
    std::array<char, kGridColumns> Cells{};
    std::uint8_t Length = 0;
    bool ClearedAfter = false;

    std::string_view Text() const { return {Cells.data(), Length}; }
    bool operator==(const TextRow&) const = default;
};

// Follows the grid through its listener: a copy of the grid as text, and a ring of the rows that
// left it. The oldest rows go once more than Capacity have left.
class Backlog : public ScreenListener {
public:
    static constexpr std::size_t kCapacity = 10000;

    Backlog();

    void BytePrinted(char byte) override;
    void LineBroken() override;
    void ScreenCleared() override;

    // Rows that left the grid, oldest first, and the grid's own rows below them: the reader's
    // scroll reaches back over both.
    std::size_t Size() const { return count_; }
    const TextRow& Row(std::size_t index) const;  // 0 is the oldest kept
    const std::array<TextRow, kGridRows>& Screen() const { return screen_; }
    int ScreenRow() const { return row_; }
    int ScreenColumn() const { return column_; }

    // Replaces everything, as a saved state has it.
    void Restore(std::vector<TextRow> rows, const std::array<TextRow, kGridRows>& screen, int row, int column);
    void Clear();

    // Draws the page that ends `rowsUp` rows above the grid's bottom row (0: the grid's own rows)
    // into `picture` (the client's size): every row with the glyphs it was printed with.
    void DrawPage(TBitmap& picture, std::size_t rowsUp, TBitmap& glyph) const;

private:
    void Push(const TextRow& row);

    std::vector<TextRow> ring_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::array<TextRow, kGridRows> screen_{};
    int row_ = 0;
    int column_ = 0;
};

// Draws a row of text at pixel row `top` of `picture` as the grid drew it, with `glyph` (20 x 20,
// from GlyphScratch) as the scratch cell.
void DrawTextRow(TBitmap& picture, const TextRow& row, int top, TBitmap& glyph);
// A 20 x 20 scratch cell that draws the glyph font of the code page, through the glyph cells
// already drawn when a cache is given.
TBitmap GlyphScratch(CodePage codePage, GlyphCache* glyphs);

}  // namespace kirune
