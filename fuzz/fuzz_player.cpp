// Shared by the fuzz targets: a player on the headless backend, and the checks at rest.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_player.h"

#include <cstdio>
#include <cstdlib>

#include "platform/encoding.h"

namespace kirune::fuzz {

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

Player::Player(const std::string& scriptPath) : Backend(0), Application(Backend)
{
    Backend.EchoErrors = false;
    Application.Title = kTitle;
    // No script at all plays the banner: the program's own path leads to no file, and no script is
    // named (a named script that is missing shows an error box instead).
    const bool banner = scriptPath == kNoScript;
    if (banner) Backend.ExePath = kNoScript;
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = banner ? std::string() : scriptPath; });
}

void CheckNoErrorBox(const HeadlessBackend& backend)
{
    if (!backend.Errors().empty()) Fail("an exception escaped a handler: " + Cp932ToUtf8(backend.Errors().front().Message));
}

bool CellIsWhite(const TBitmap& bitmap, int column, int row)
{
    for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y) {
        for (int x = column * kCellWidth; x < (column + 1) * kCellWidth; ++x) {
            if (bitmap.Pixel(x, y) != clWhite) return false;
        }
    }
    return true;
}

void CheckScreenAtRest(TForm1& form, const HeadlessBackend& backend)
{
    Check(form.ScreenBitmap != nullptr, "no screen bitmap while the window is open");
    const TBitmap& screen = *form.ScreenBitmap;
    Check(screen.Width() == kClientWidth && screen.Height() == kClientHeight, "the screen bitmap changed its size");
    Check(form.CursorCol >= 0 && form.CursorCol < kGridColumns, "cursor column off the grid: " + std::to_string(form.CursorCol));
    Check(form.CursorRow >= 0 && form.CursorRow < kGridRows, "cursor row off the grid: " + std::to_string(form.CursorRow));
    Check(CellIsWhite(screen, form.CursorCol, form.CursorRow), "the cursor cell is not the white block");
    form.PresentScreen();
    Check(backend.Picture() == &form.ClientPicture(), "the window shows something else than its client picture");
    Check(form.ClientPicture() == screen, "after a present the window differs from the screen bitmap");
}

}  // namespace kirune::fuzz
