// A player on the headless backend, for tests: a fresh program per test.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include "platform/headless/headless_backend.h"
#include "shell/form1.h"

namespace kirune::testing {

// A temporary folder that is removed with everything in it when the fixture goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    // Writes bytes to a file in the folder and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// Collects what reaches the grid as text: bytes as printed, "\n" for each line break and
// "<CLS>" for each clear.
class TextRecorder : public ScreenListener {
public:
    void BytePrinted(char c) override { Text += c; }
    void LineBroken() override { Text += '\n'; }
    void ScreenCleared() override { Text += "<CLS>"; }
    std::string Text;
};

// A player whose program file is <dir>/story, so its script is <dir>/story.txt.
struct Player {
    explicit Player(std::uint32_t startTime = 0);
    // Writes the script (raw bytes) and creates the window, running FormCreate.
    void Create(const std::string& scriptBytes);
    // Creates the window with no script file beside the program.
    void CreateWithoutScript();
    // Runs the message loop until the run rests for good, the window closes, or until
    // `until` on the virtual clock when given.
    void Run();
    std::uint32_t Now() { return Backend.TickCount(); }
    // Answers, typed in order (then Enter) whenever the run rests with the input field open.
    void Answer(std::vector<std::string> inputs);

    // The screen as text cells: for each cell, '#' when it is all white (the cursor block),
    // '.' when all black, '*' otherwise.
    std::string CellMap(const TBitmap& bitmap) const;

    TempDir Dir;
    TextRecorder Screen;
    HeadlessBackend Backend;
    TApplication Application;
    TForm1* Form1 = nullptr;
    std::vector<std::string> Inputs;
};

// True when the cell holds only black pixels.
bool CellIsBlack(const TBitmap& bitmap, int column, int row);
// True when the cell holds only white pixels.
bool CellIsWhite(const TBitmap& bitmap, int column, int row);
// Number of white pixels in a rectangle.
int WhitePixels(const TBitmap& bitmap, const TRect& rect);

}  // namespace kirune::testing
