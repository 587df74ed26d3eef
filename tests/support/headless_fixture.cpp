// A player on the headless backend, for tests.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/headless_fixture.h"

#include <fstream>
#include <random>

namespace kirune::testing {

TempDir::TempDir()
{
    std::random_device random;
    // Two draws from the random device are joined into the name so that tests running side by side
    // get folders of their own; create_directories also succeeds if the folder is already there.
    path_ = std::filesystem::temp_directory_path() / ("kirune-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const
{
    const std::filesystem::path file = path_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned; binary mode writes the bytes unchanged.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

Player::Player(std::uint32_t startTime) : Backend(startTime), Application(Backend)
{
    Backend.EchoErrors = false;
    Backend.ExePath = (Dir.Path() / "story").string();
    Application.Title = kTitle;
}

void Player::Create(const std::string& scriptBytes)
{
    // The script is written before the form is created, so it is already in place when FormCreate
    // runs.
    Dir.Write("story.txt", scriptBytes);
    Application.CreateForm(Form1);
    Form1->Listener = &Screen;
}

void Player::CreateWithoutScript()
{
    Application.CreateForm(Form1);
    Form1->Listener = &Screen;
}

void Player::Answer(std::vector<std::string> inputs)
{
    Inputs = std::move(inputs);
    // Returns false when there is nothing to type; otherwise it types the first answer at the
    // current time and drops it, so each answer is used once, in order.
    Backend.OnRest = [this] {
        if (Inputs.empty() || Form1 == nullptr || !Form1->Edit1.Visible()) return false;
        Backend.TypeLineAt(Backend.Elapsed(), Inputs.front());
        Inputs.erase(Inputs.begin());
        return true;
    };
}

void Player::Run()
{
    Application.Run();
}

bool CellIsBlack(const TBitmap& bitmap, int column, int row)
{
    // Right and bottom are exclusive, because WhitePixels loops with <, so the rectangle is
    // exactly one cell.
    return WhitePixels(bitmap, {column * kCellWidth, row * kCellHeight, (column + 1) * kCellWidth, (row + 1) * kCellHeight}) == 0;
}

bool CellIsWhite(const TBitmap& bitmap, int column, int row)
{
    return WhitePixels(bitmap, {column * kCellWidth, row * kCellHeight, (column + 1) * kCellWidth, (row + 1) * kCellHeight}) == kCellWidth * kCellHeight;
}

int WhitePixels(const TBitmap& bitmap, const TRect& rect)
{
    int count = 0;
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        for (int x = rect.Left; x < rect.Right; ++x) count += bitmap.Pixel(x, y) == clWhite;
    }
    return count;
}

std::string Player::CellMap(const TBitmap& bitmap) const
{
    std::string map;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            // White is tested first, and a cell that is neither all white nor all black is shown
            // as '*'.
            map += CellIsWhite(bitmap, column, row) ? '#' : CellIsBlack(bitmap, column, row) ? '.' : '*';
        }
        map += '\n';
    }
    return map;
}

}  // namespace kirune::testing
