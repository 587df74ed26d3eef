// Shared by the fuzz targets: a player on the headless backend, and the checks at rest.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_player.h"

#include <cstdio>
#include <cstdlib>

#include "platform/encoding.h"
#include "text/text.h"

// Each run builds a new player and frees it; with the sanitizer's default quarantine of 256 MB
// every run would take fresh pages from the system. 16 MB still holds many runs' worth of freed
// memory, so a use after free inside a run is caught all the same.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

namespace kirune::fuzz {

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

Player::Player(const std::string& scriptPath, CodePage codePage) : Backend(0), Application(Backend)
{
    Backend.EchoErrors = false;
    Application.Title = kTitle;
    Application.TextCodePage = codePage;
    Application.Glyphs = SharedGlyphs();
    // No script at all plays the banner: the program's own path leads to no file, and no script is
    // named (a named script that is missing shows an error box instead).
    const bool banner = scriptPath == kNoScript;
    if (banner) Backend.ExePath = kNoScript;
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.ScriptPath = banner ? std::string() : scriptPath; });
}

const std::shared_ptr<GlyphCache>& SharedGlyphs()
{
    static const std::shared_ptr<GlyphCache> glyphs = [] {
        auto cache = std::make_shared<GlyphCache>();
        for (unsigned first = 0; first <= 0xFF; ++first) {
            cache->WhiteOnBlackCell(static_cast<std::uint16_t>(first));
            if (!IsLeadByte(static_cast<unsigned char>(first), CodePage::Japanese932)) continue;
            for (unsigned second = 0; second <= 0xFF; ++second) cache->WhiteOnBlackCell(static_cast<std::uint16_t>(first << 8 | second));
        }
        return cache;
    }();
    return glyphs;
}

Player::Player(std::shared_ptr<const ScriptLineList> script, CodePage codePage) : Backend(0), Application(Backend)
{
    Backend.EchoErrors = false;
    Application.Title = kTitle;
    Application.TextCodePage = codePage;
    Application.Glyphs = SharedGlyphs();
    Application.CreateForm<TForm1>(Form1, [&](TForm1& form) { form.LoadedScript = std::move(script); });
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
