// Shared by the fuzz targets: a player on the headless backend, and the checks that must hold
// whenever no line and no print is running.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/headless/headless_backend.h"
#include "shell/form1.h"

namespace kirune::fuzz {

// Reports a broken property and aborts, so that libFuzzer records the input as a crash.
[[noreturn]] void Fail(const std::string& what);

inline void Check(bool holds, const std::string& what)
{
    if (!holds) Fail(what);
}

// A path where no file is: a player given it plays the banner, as one with no script beside it.
inline const std::string kNoScript = "/nonexistent/kirune-fuzz/story.txt";

// A player on the virtual clock whose script is the file at scriptPath. The window is created, so
// FormCreate has run; the message loop has not started.
// Every player is on the code page given and draws with the glyph cells that SharedGlyphs keeps
// for all players.
struct Player {
    explicit Player(const std::string& scriptPath, CodePage codePage = CodePage::Japanese932);
    // A player that plays a script already loaded (no file is read).
    explicit Player(std::shared_ptr<const ScriptLineList> script, CodePage codePage = CodePage::Japanese932);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    HeadlessBackend Backend;
    TApplication Application;
    TForm1* Form1 = nullptr;
};

// The glyph cells handed to every player, with every character, single- and double-byte, drawn
// once before the first run: no run draws a glyph anew, and a run frees all it takes, so the
// fuzzer's leak check, which a run that keeps memory sets off, stays quiet and cheap.
const std::shared_ptr<GlyphCache>& SharedGlyphs();

// No handler may let an exception escape: each one that did became an error box.
void CheckNoErrorBox(const HeadlessBackend& backend);

// The grid at rest: the cursor on the grid, its cell all white, and presenting the screen leaves
// the window showing exactly the screen bitmap (so no change was left out of a present).
void CheckScreenAtRest(TForm1& form, const HeadlessBackend& backend);

// True when every pixel of the cell is white.
bool CellIsWhite(const TBitmap& bitmap, int column, int row);

}  // namespace kirune::fuzz
