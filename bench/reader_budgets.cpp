// The reader's budgets: the backlog's memory, drawing a page of it, saving a full playthrough
// and resuming it. Prints one figure a line, each the best of several runs.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "reader/reader_layer.h"
#include "reader/saved_state.h"
#include "shell/form1.h"

using namespace kirune;

namespace {

// Runs body the given number of times and returns the shortest wall-clock run in milliseconds;
// with zero runs the starting 1e9 comes back unchanged.
template <class F>
double BestMs(int runs, F&& body)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Rows like a scenario's: Japanese and English words of varied length, not one text repeated.
std::string ScenarioRow(std::mt19937& random)
{
    static const char* const words[] = {"\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd", "\x90\xa2\x8a\x45", "\x96\xbc\x91\x4f", "the", "door", "opened", "slowly,", "and", "%name%", "said:", "\x81\x75", "\x81\x76", "yes", "\x8e\x84\x82\xcd"};
    std::string row;
    // The target length is 20 to 63 bytes. Words are added only while the row is more than 10
    // bytes short of it, so the last word or number can carry the row past the target. For a
    // target of 20, words stop once the row reaches 10 bytes.
    const std::size_t length = 20 + random() % 44;
    while (row.size() + 10 < length) {
        row += words[random() % (sizeof words / sizeof words[0])];
        row += ' ';
        if (random() % 5 == 0) row += std::to_string(random() % 1000) + ' ';
    }
    return row;
}

}  // namespace

int main()
{
    HeadlessBackend backend;
    backend.KeepPicture = true;
    TApplication application(backend);
    application.Title = kTitle;
    TForm1* form = nullptr;
    // A script of one prompt; the state around it is filled in below as a long playthrough would.
    std::shared_ptr<ScriptLineList> script = std::make_shared<ScriptLineList>();
    script->push_back("(answer)");
    // The same one-line script is handed again to each fresh player in the resume runs below.
    application.CreateForm<TForm1>(form, [&](TForm1& f) { f.LoadedScript = script; });
    ReaderLayer layer(*form);

    std::mt19937 random(1);
    // Prints kGridRows more rows than Backlog::kCapacity, so the backlog is filled past what it
    // keeps.
    for (std::size_t i = 0; i < Backlog::kCapacity + kGridRows; ++i) {
        for (const char c : ScenarioRow(random)) layer.Rows().BytePrinted(c);
        layer.Rows().LineBroken();
    }
    for (int i = 0; i < 1000; ++i) form->SetVariable("variable" + std::to_string(i), ScenarioRow(random).substr(0, 12));

    std::printf("backlog rows kept: %zu\n", layer.Rows().Size());
    // Computed from type sizes, not measured, so it counts only the rows' own sizes.
    std::printf("backlog memory: %zu bytes (%zu bytes a row)\n", sizeof(Backlog) + Backlog::kCapacity * sizeof(TextRow), sizeof(TextRow));

    TBitmap page(kClientWidth, kClientHeight);
    TBitmap glyph = GlyphScratch(CodePage::Japanese932, application.Glyphs.get());
    std::size_t rowsUp = 0;
    const double drawMs = BestMs(50, [&] {
        // Each run moves a page further up, wrapping at the capacity, so successive runs draw
        // different pages. The + 1 keeps the offset at least one row.
        rowsUp = (rowsUp + kGridRows) % Backlog::kCapacity;
        layer.Rows().DrawPage(page, rowsUp + 1, glyph);
    });
    std::printf("drawing a page of the backlog: %.3f ms\n", drawMs);
    const double openMs = BestMs(50, [&] {
        // One run is the whole round trip: entering the backlog with Up and leaving it again.
        layer.KeyPressed(ReaderLayer::Key::Up);
        layer.Leave();
    });
    std::printf("opening the backlog and going back (presents included): %.3f ms\n", openMs);

    std::string saved;
    // The last encoding is kept in saved, which the resume runs below decode.
    const double saveMs = BestMs(20, [&] { saved = EncodeSavedState(layer.Capture()); });
    std::printf("save with 1000 variables and %zu backlog rows: %.3f ms, %zu bytes\n", layer.Rows().Size(), saveMs, saved.size());

    std::string problem;
    // Each run builds its own backend, application and form, so their construction is part of the
    // time. A failed decode or restore is reported, but the run still counts.
    const double resumeMs = BestMs(20, [&] {
        HeadlessBackend freshBackend;
        TApplication freshApplication(freshBackend);
        TForm1* fresh = nullptr;
        freshApplication.CreateForm<TForm1>(fresh, [&](TForm1& f) { f.LoadedScript = script; });
        ReaderLayer freshLayer(*fresh);
        const std::optional<SavedState> state = DecodeSavedState(saved, problem);
        if (!state || !freshLayer.Restore(*state, problem)) std::fprintf(stderr, "resume failed: %s\n", problem.c_str());
    });
    std::printf("resume (a fresh player, decoding and restoring): %.3f ms\n", resumeMs);
    return 0;
}
