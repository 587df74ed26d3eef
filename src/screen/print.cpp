// Paced printing: one byte at a time, double-byte characters in two halves, a pause after each byte.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/centring.h"
#include "screen/glyph_cell.h"
#include "shell/form1.h"
#include "text/text.h"

namespace kirune {

void TForm1::PrintText(std::string text)
{
    // A print may run inside another (an input echo or a tick during a pause); the outermost
    // one decides when printing is idle again.
    PrintIdle = false;
    ++printDepth_;
    struct IdleOnExit {
        TForm1& form;
        ~IdleOnExit()
        {
            if (--form.printDepth_ == 0) form.PrintIdle = true;
        }
    } idleOnExit{*this};

    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string piece = text.substr(i, 2);
        const bool lead = IsLeadByte(static_cast<unsigned char>(text[i]), TextCodePage());
        const TRect cell{kCellWidth * CursorCol, kCellHeight * CursorRow, kCellWidth * CursorCol + kCellWidth, kCellHeight * CursorRow + kCellHeight};
        if (TrailPending) {
            EraseCursorCell();
            ScreenBitmap->Canvas().CopyRect(cell, GlyphBitmap->Canvas(), {10, 0, 20, 20});
            TrailPending = false;
        } else if (!lead) {
            RenderGlyph(text.substr(i, 1), 10);
            EraseCursorCell();
            ScreenBitmap->Canvas().Draw(cell.Left, cell.Top, *GlyphBitmap);
            TrailPending = false;
        } else {
            RenderGlyph(piece, 20);
            // Both halves of a double-byte character stay on one row.
            if (CursorCol == kGridColumns - 1) NewLine();
            EraseCursorCell();
            const TRect leftCell{kCellWidth * CursorCol, kCellHeight * CursorRow, kCellWidth * CursorCol + kCellWidth, kCellHeight * CursorRow + kCellHeight};
            ScreenBitmap->Canvas().CopyRect(leftCell, GlyphBitmap->Canvas(), {0, 0, 10, 20});
            TrailPending = true;
        }
        if (Listener != nullptr) Listener->BytePrinted(text[i]);
        CursorCol = CursorCol + 1;
        if (CursorCol == kGridColumns) NewLine();
        DrawCursor();
        PresentScreen();
        Delay(kBytePause);
    }
}

void TForm1::RenderGlyph(const std::string& text, int boxWidth)
{
    RenderGlyphCell(*GlyphBitmap, text, boxWidth);
}

void RenderGlyphCell(TBitmap& glyph, const std::string& text, int boxWidth)
{
    TCanvas& canvas = glyph.Canvas();
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clBlack;
    canvas.Rectangle(0, 0, 20, 20);
    canvas.Font.Color = clWhite;
    const TSize extent = canvas.TextExtent(text);
    const int x = CentredOffset(boxWidth, extent.cx);
    const int y = CentredOffset(20, extent.cy);
    canvas.TextOutAt(x, y, text);
}

void TForm1::Delay(std::uint32_t ms)
{
    // Pump, read the clock, until more than ms have passed; between passes block until an
    // event, the pause's end or the step timer's next tick, so the pause never spins.
    const std::uint32_t start = Application.GetTickCount();
    while (true) {
        Application.ProcessMessages();
        const std::uint32_t elapsed = Application.GetTickCount() - start;
        // A run that ended while the clock was held has no time left to wait for.
        if (elapsed > ms || Application.Terminated()) break;
        Application.WaitMessage(ms + 1 - elapsed);
    }
}

}  // namespace kirune
