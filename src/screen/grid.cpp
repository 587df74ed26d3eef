// The character grid: the cursor block, line breaks with scrolling, clearing and presenting.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cassert>

#include "shell/form1.h"

namespace kirune {

namespace {

void FillRect(TBitmap& bitmap, const TRect& rect, TColor color)
{
    TCanvas& canvas = bitmap.Canvas();
    canvas.Pen.Color = color;
    canvas.Brush.Color = color;
    canvas.Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

}  // namespace

void TForm1::EraseCursorCell()
{
    assert(CursorCol >= 0 && CursorCol <= kGridColumns && "cursor off the grid");
    FillRect(*ScreenBitmap, {kCellWidth * CursorCol, kCellHeight * CursorRow, kCellWidth * CursorCol + kCellWidth, kCellHeight * CursorRow + kCellHeight}, clBlack);
}

void TForm1::DrawCursor()
{
    FillRect(*ScreenBitmap, {kCellWidth * CursorCol, kCellHeight * CursorRow, kCellWidth * CursorCol + kCellWidth, kCellHeight * CursorRow + kCellHeight}, clWhite);
}

void TForm1::NewLine()
{
    EraseCursorCell();
    CursorCol = 0;
    CursorRow = CursorRow + 1;
    if (CursorRow == kGridRows) {
        TCanvas& canvas = ScreenBitmap->Canvas();
        canvas.CopyRect({0, 0, kClientWidth, kClientHeight - kCellHeight}, canvas, {0, kCellHeight, kClientWidth, kClientHeight});
        CursorRow = kGridRows - 1;
    }
    // The bottom row is cleared on every line break, scrolled or not.
    FillRect(*ScreenBitmap, {0, kClientHeight - kCellHeight, kClientWidth, kClientHeight}, clBlack);
    DrawCursor();
    PresentScreen();
    if (Listener != nullptr) Listener->LineBroken();
}

void TForm1::ClearScreen()
{
    FillRect(*ScreenBitmap, {0, 0, kClientWidth, kClientHeight}, clBlack);
    FillRect(*ScreenBitmap, {0, 0, kCellWidth, kCellHeight}, clWhite);
    CursorCol = 0;
    CursorRow = 0;
    if (Listener != nullptr) Listener->ScreenCleared();
}

void TForm1::PresentScreen()
{
    // Before the surface exists (a failed start-up) there is nothing to show.
    if (ScreenBitmap) DrawOnClient(0, 0, *ScreenBitmap);
}

}  // namespace kirune
