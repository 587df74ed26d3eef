// Fuzz target: paced printing on the grid, with line breaks and clears in between.
//
// The input is split at LF into steps. A step that is a single FF byte clears the screen; a step
// that ends in CR prints the bytes before the CR and stays on the row; any other step prints its
// bytes and then breaks the line, as a print line does. A first byte 0x01 (dropped) switches to a
// single-byte code page.
//
// After each step, beside the checks at rest: the cursor stands where a plain model of the grid
// puts it (one cell a byte, both halves of a double-byte character on one row, a wrap at the right
// edge, the last row kept at the bottom), the grid reported each printed byte and each line break,
// and each printed byte took one pause of 51 ms of virtual time.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_player.h"
#include "text/text.h"

namespace {

using namespace kirune;

class Recorder : public ScreenListener {
public:
    void BytePrinted(char c) override { printed += c; }
    void LineBroken() override { ++breaks; }
    std::string printed;
    std::uint64_t breaks = 0;
};

struct GridModel {
    CodePage codePage;
    int column = 0;
    int row = 0;
    bool trailPending = false;
    std::uint64_t breaks = 0;

    void Break()
    {
        column = 0;
        if (row < kGridRows - 1) ++row;
        ++breaks;
    }
    void Print(std::string_view text)
    {
        for (const char c : text) {
            if (trailPending) {
                trailPending = false;
            } else if (IsLeadByte(static_cast<unsigned char>(c), codePage)) {
                if (column == kGridColumns - 1) Break();
                trailPending = true;
            }
            if (++column == kGridColumns) Break();
        }
    }
    void Clear()
    {
        column = 0;
        row = 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SharedGlyphs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const bool singleByte = !data.empty() && data[0] == '\x01';
    if (singleByte) data.remove_prefix(1);

    const CodePage codePage = singleByte ? CodePage::SingleByte : CodePage::Japanese932;
    {
        fuzz::Player player(fuzz::kNoScript, codePage);
        TForm1& form = *player.Form1;
        HeadlessBackend& backend = player.Backend;
        // No script line runs in the pauses: only the prints below.
        form.Timer1.SetInterval(0);
        Recorder recorder;
        form.Listener = &recorder;
        GridModel model{codePage};
        std::string printed;
        fuzz::CheckScreenAtRest(form, backend);

        while (!data.empty()) {
            const std::size_t end = data.find('\n');
            std::string_view step = data.substr(0, end);
            data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);

            if (step == "\f") {
                form.ClearScreen();
                model.Clear();
            } else {
                const bool staysOnRow = !step.empty() && step.back() == '\r';
                if (staysOnRow) step.remove_suffix(1);
                form.PrintText(std::string(step));
                model.Print(step);
                printed += step;
                if (!staysOnRow) {
                    form.NewLine();
                    model.Break();
                }
            }

            fuzz::CheckScreenAtRest(form, backend);
            fuzz::Check(form.CursorCol == model.column && form.CursorRow == model.row,
                        "cursor at " + std::to_string(form.CursorCol) + "," + std::to_string(form.CursorRow) + ", the model has " +
                            std::to_string(model.column) + "," + std::to_string(model.row));
            fuzz::Check(form.TrailPending == model.trailPending, "a pending second half where the model has none, or the reverse");
            fuzz::Check(recorder.breaks == model.breaks, "line breaks reported: " + std::to_string(recorder.breaks) + ", the model has " + std::to_string(model.breaks));
            fuzz::Check(recorder.printed == printed, "the bytes reported differ from the bytes printed");
            fuzz::Check(backend.Elapsed() == 51 * printed.size(), "the pauses took " + std::to_string(backend.Elapsed()) + " ms for " + std::to_string(printed.size()) + " bytes");
            fuzz::Check(form.PrintIdle, "printing not idle after the print");
        }
        fuzz::CheckNoErrorBox(backend);
    }
    return 0;
}
