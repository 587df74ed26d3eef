// The reader's layer: the backlog, holding and hurrying the script's clock, and saved states.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "reader/reader_layer.h"
#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

std::string NumberedLines(int count)
{
    std::string script;
    for (int i = 1; i <= count; ++i) script += "!row " + std::to_string(i) + "\n";
    return script;
}

// The pixels of grid rows [first, first + count) of a picture, as their own bitmap.
TBitmap GridRows(const TBitmap& picture, int first, int count)
{
    TBitmap rows(kClientWidth, kCellHeight * count);
    rows.Copy(0, 0, picture, {0, kCellHeight * first, kClientWidth, kCellHeight * (first + count)});
    return rows;
}

TEST(BacklogTest, RowsThatLeftTheGridAreDrawnAsTheyWerePrinted)
{
    // The same forty rows once left on the screen, once scrolled and then cleared away.
    Player shown;
    shown.Create(NumberedLines(40) + "!Japanese \x93\xfa\x96\x7b\x8c\xea and a lone \x82\n");
    shown.Run();
    Player cleared;
    cleared.Create(NumberedLines(40) + "!Japanese \x93\xfa\x96\x7b\x8c\xea and a lone \x82\n$CLS\n!after\n");
    ReaderLayer layer(*cleared.Form1);
    cleared.Run();

    const Backlog& backlog = layer.Rows();
    ASSERT_EQ(backlog.Size(), 41u);
    EXPECT_EQ(backlog.Row(0).Text(), "row 1");
    EXPECT_TRUE(backlog.Row(40).ClearedAfter);
    EXPECT_FALSE(backlog.Row(39).ClearedAfter);
    EXPECT_EQ(backlog.Screen()[0].Text(), "after");

    // The page whose last row is the last one cleared away shows rows 18 to 41; the screen
    // showed rows 19 to 41 above its cursor row.
    TBitmap page(kClientWidth, kClientHeight);
    TBitmap glyph = GlyphScratch(CodePage::Japanese932, nullptr);
    backlog.DrawPage(page, kGridRows, glyph);
    EXPECT_TRUE(GridRows(page, 1, 22) == GridRows(*shown.Backend.Picture(), 0, 22));
    // The last row carries the clear's marker in its bottom pixel line, and nothing else differs.
    TBitmap marked = GridRows(page, 23, 1);
    TBitmap expected = GridRows(*shown.Backend.Picture(), 22, 1);
    expected.Fill({0, kCellHeight - 1, kClientWidth, kCellHeight}, clWhite);
    EXPECT_TRUE(marked == expected);
}

TEST(BacklogTest, KeepsTheLatestRowsOnceFull)
{
    Backlog backlog;
    for (std::size_t i = 0; i < Backlog::kCapacity + 30 + kGridRows; ++i) {
        backlog.BytePrinted(static_cast<char>('a' + i % 26));
        backlog.LineBroken();
    }
    ASSERT_EQ(backlog.Size(), Backlog::kCapacity);
    EXPECT_EQ(backlog.Row(0).Text(), std::string(1, static_cast<char>('a' + 31 % 26)));
}

// A page of the backlog is shown while the script's clock holds: printing resumes where it
// stopped, and the picture comes back as it was.
TEST(ReaderLayerTest, TheBacklogHoldsTheScriptsClock)
{
    Player player;
    player.Create(NumberedLines(30) + "!abc\n");
    ReaderLayer layer(*player.Form1);
    std::vector<std::uint32_t> ticks;
    bool opened = false;
    std::uint32_t openedAt = 0;
    player.Backend.OnPresent = [&] {
        if (!opened && layer.Rows().Size() > 0) {
            opened = true;
            openedAt = player.Now();
            EXPECT_TRUE(layer.KeyPressed(ReaderLayer::Key::Up));
            EXPECT_TRUE(player.Application.ClockHeld());
            EXPECT_EQ(player.Backend.Picture(), &player.Form1->Overlay()[0]);
        }
    };
    // Five seconds later on the backend's clock, the reader goes back.
    player.Backend.At(20000, Event{EventKind::Expose, 0, 0, {}});
    player.Backend.OnRest = nullptr;
    bool left = false;
    player.Form1->OnPaint = [&](TObject* sender) {
        if (opened && !left && player.Now() >= 20000) {
            left = true;
            layer.KeyPressed(ReaderLayer::Key::Leave);
        }
        player.Form1->FormPaint(sender);
    };
    player.Run();
    ASSERT_TRUE(left);
    EXPECT_FALSE(player.Application.ClockHeld());
    // The script's time went on from where it was held: the run took as long as an unheld one.
    Player plain;
    plain.Create(NumberedLines(30) + "!abc\n");
    plain.Run();
    EXPECT_EQ(player.Application.GetTickCount(), plain.Application.GetTickCount());
    EXPECT_GT(player.Now(), plain.Now());
    EXPECT_TRUE(player.Backend.Composite() == plain.Backend.Composite());
    EXPECT_GT(openedAt, 0u);
}

// Paging or turning the wheel down to the bottom of the backlog goes back to the story, as End
// does: the picture, the field and the script's clock are the story's again.
TEST(ReaderLayerTest, ReachingTheBacklogsBottomGoesBack)
{
    const std::function<void(ReaderLayer&)> downs[] = {
        [](ReaderLayer& layer) { EXPECT_TRUE(layer.Wheel(+1)); },
        [](ReaderLayer& layer) { EXPECT_TRUE(layer.KeyPressed(ReaderLayer::Key::Down)); },
    };
    for (const auto& down : downs) {
        Player player;
        player.Create("!cleared away\n$CLS\n!abc\n(x)\n");
        ReaderLayer layer(*player.Form1);
        player.Run();
        const TBitmap before = *player.Backend.Picture();
        ASSERT_TRUE(layer.Wheel(-1));
        ASSERT_TRUE(layer.ShowingBacklog());
        down(layer);
        EXPECT_FALSE(layer.ShowingBacklog());
        EXPECT_FALSE(player.Application.ClockHeld());
        EXPECT_TRUE(player.Form1->Edit1.Visible());
        EXPECT_TRUE(*player.Backend.Picture() == before);
    }
}

// Ctrl held hurries: the pauses take no time and the window is shown only at rest, until Ctrl
// is released or a prompt comes. The script's own clock runs as if nothing had hurried it.
TEST(ReaderLayerTest, HurryingLastsWhileCtrlIsHeldAndStopsAtAPrompt)
{
    const std::string script = NumberedLines(60) + "(name)\n!Hello, %name%.\n";
    Player plain;
    plain.Create(script);
    plain.Answer({"Taro"});
    plain.Run();

    for (const bool released : {false, true}) {
        Player hurried;
        hurried.Create(script);
        // Released after 200 bytes: from there on, the text is typed at its pace.
        std::uint32_t releasedAt = 0;
        int bytes = 0;
        struct Counter : ScreenListener {
            std::function<void()> OnByte;
            ScreenListener* Next = nullptr;
            void BytePrinted(char c) override
            {
                Next->BytePrinted(c);
                OnByte();
            }
            void LineBroken() override { Next->LineBroken(); }
            void ScreenCleared() override { Next->ScreenCleared(); }
        } counter;
        counter.Next = hurried.Form1->Listener;
        counter.OnByte = [&] {
            if (released && ++bytes == 200) {
                releasedAt = hurried.Now();
                hurried.Backend.At(releasedAt, Event{EventKind::KeyUp, kKeyCtrl, 0, {}});
            }
        };
        hurried.Form1->Listener = &counter;
        ReaderLayer layer(*hurried.Form1);
        hurried.Backend.At(0, Event{EventKind::KeyDown, kKeyCtrl, ssCtrl, {}});
        std::uint32_t promptAt = 0;
        int presentsAtPrompt = 0;
        layer.OnPrompt = [&] {
            promptAt = hurried.Now();
            presentsAtPrompt = hurried.Backend.PresentCount();
        };
        hurried.Answer({"Taro"});
        hurried.Run();

        EXPECT_TRUE(hurried.Backend.Composite() == plain.Backend.Composite());
        EXPECT_EQ(hurried.Application.GetTickCount(), plain.Application.GetTickCount());
        if (!released) {
            // Nothing was shown between the start and the prompt but the picture at rest.
            EXPECT_EQ(promptAt, 0u);
            EXPECT_LE(presentsAtPrompt, 3);
            EXPECT_EQ(hurried.Screen.Text, plain.Screen.Text);
            // The prompt ended the hurry: the greeting after it was typed at its pace.
            EXPECT_GT(hurried.Now(), 14u * 51);
        } else {
            EXPECT_EQ(releasedAt, 0u);
            // The 151 bytes after the release, each with its pause.
            EXPECT_GE(promptAt, 151u * 51);
        }
    }
}

TEST(ReaderLayerTest, HelpShowsOverThePictureAndAnyKeyClosesIt)
{
    Player player;
    player.Create("!abc\n(x)\n");
    ReaderLayer layer(*player.Form1);
    player.Run();
    const TBitmap before = *player.Backend.Picture();
    EXPECT_TRUE(layer.KeyPressed(ReaderLayer::Key::Help));
    EXPECT_TRUE(layer.ShowingHelp());
    EXPECT_FALSE(*player.Backend.Picture() == before);
    EXPECT_TRUE(player.Application.ClockHeld());
    EXPECT_TRUE(layer.KeyPressed(ReaderLayer::Key::Other));
    EXPECT_FALSE(layer.ShowingHelp());
    EXPECT_FALSE(player.Application.ClockHeld());
    EXPECT_TRUE(*player.Backend.Picture() == before);
}

// Saved at a prompt, resumed by a fresh player: the picture is the one saved, and the rest of
// the run is the rest of the uninterrupted run.
TEST(SavedStateTest, AResumedRunEndsAsTheUninterruptedOne)
{
    const std::string script = NumberedLines(30) + "$GAMENAME \"Saved\"\n&n=1\n(first)\n!%first% %n%\n$CLS\n(second)\n!%first%, %second%.\n";
    Player whole;
    whole.Create(script);
    ReaderLayer wholeLayer(*whole.Form1);
    std::vector<std::string> saves;
    std::vector<TBitmap> pictures;
    wholeLayer.OnPrompt = [&] {
        saves.push_back(EncodeSavedState(wholeLayer.Capture()));
        pictures.push_back(whole.Backend.Composite());
    };
    whole.Answer({"Taro", "Hanako"});
    whole.Run();
    ASSERT_EQ(saves.size(), 2u);

    for (std::size_t at = 0; at < saves.size(); ++at) {
        Player resumed;
        resumed.Create(script);
        ReaderLayer layer(*resumed.Form1);
        std::string problem;
        const std::optional<SavedState> state = DecodeSavedState(saves[at], problem);
        ASSERT_TRUE(state) << problem;
        ASSERT_TRUE(layer.Restore(*state, problem)) << problem;
        EXPECT_TRUE(resumed.Backend.Composite() == pictures[at]) << "at prompt " << at;
        resumed.Answer(at == 0 ? std::vector<std::string>{"Taro", "Hanako"} : std::vector<std::string>{"Hanako"});
        resumed.Run();
        EXPECT_TRUE(resumed.Backend.Composite() == whole.Backend.Composite()) << "at prompt " << at;
        EXPECT_EQ(*resumed.Form1->VarNames, *whole.Form1->VarNames);
        EXPECT_EQ(*resumed.Form1->VarValues, *whole.Form1->VarValues);
        EXPECT_EQ(resumed.Form1->Caption(), whole.Form1->Caption());
        EXPECT_EQ(layer.Capture().BacklogRows, wholeLayer.Capture().BacklogRows);
    }

    // Another script never takes the save.
    Player other;
    other.Create(script + "!one more line\n");
    ReaderLayer layer(*other.Form1);
    std::string problem;
    EXPECT_FALSE(layer.Restore(*DecodeSavedState(saves[0], problem), problem));
    EXPECT_EQ(problem, "the script has changed since it was saved");
}

TEST(SavedStateTest, AnythingButAWholeSaveIsRefused)
{
    SavedState state;
    state.Picture.assign(kClientWidth * kClientHeight / 8, 0x5A);
    state.VarNames = {"a", "b"};
    state.VarValues = {"1", "2"};
    state.BacklogRows.resize(3);
    const std::string good = EncodeSavedState(state);
    std::string problem;
    ASSERT_TRUE(DecodeSavedState(good, problem));
    EXPECT_EQ(*DecodeSavedState(good, problem), state);

    std::vector<std::string> bad = {"", "KIRUNE SAVE 1\n", "PNG\x89 not a save", good.substr(0, good.size() - 1), good + "x"};
    for (std::size_t at = 0; at < good.size(); at += 7) bad.push_back(good.substr(0, at));
    for (const std::string& bytes : bad) {
        problem.clear();
        EXPECT_FALSE(DecodeSavedState(bytes, problem)) << bytes.size();
        EXPECT_FALSE(problem.empty());
    }
    // A changed byte is refused, or names another way of packing the very same state.
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        const std::optional<SavedState> decoded = DecodeSavedState(flipped, problem);
        if (decoded) {
            EXPECT_EQ(*decoded, state) << at;
        }
    }
}

TEST(SavedStateTest, CompressionRoundTrips)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string data(random() % 3000, '\0');
        const unsigned alphabet = 1 + random() % 255;
        for (char& c : data) c = static_cast<char>(random() % alphabet);
        if (round % 3 == 0) data += data.substr(0, data.size() / 2);
        const std::string packed = Compress(data);
        EXPECT_EQ(Decompress(packed, data.size()), data);
        EXPECT_FALSE(Decompress(packed, data.size() + 1));
    }
}

}  // namespace
}  // namespace kirune

namespace kirune {
namespace {

// Random scripts of every command, jumps only forward so that each ends; a run saved at a
// random prompt and resumed by a fresh player goes on exactly as the uninterrupted run.
std::string RandomScript(std::mt19937& random)
{
    const char* const names[] = {"a", "b", "Name"};
    const char* const words[] = {"yes", "no", "x", "\x93\xfa\x96\x7b"};
    const int lines = 10 + static_cast<int>(random() % 40);
    std::string script;
    int labels = 0;
    for (int i = 0; i < lines; ++i) {
        const std::string name = names[random() % 3];
        const std::string word = words[random() % 4];
        switch (random() % 9) {
        case 0: script += "(" + name + ")\n"; break;
        case 1: script += "&" + name + "=" + word + "\n"; break;
        case 2: script += "?" + name + "=\"" + word + "\" /#l" + std::to_string(labels + 1 + random() % 3) + "\n"; break;
        case 3: script += "#l" + std::to_string(++labels) + "\n"; break;
        case 4: script += "$CLS\n"; break;
        case 5: script += "$GAMENAME \"" + word + "\"\n"; break;
        default: script += "!" + word + " %" + name + "% " + std::string(random() % 50, 'z') + "\n"; break;
        }
    }
    for (int l = labels + 1; l <= labels + 3; ++l) script += "#l" + std::to_string(l) + "\n";
    return script;
}

TEST(SavedStateTest, RandomPlaythroughsResumeWhereTheyWereSaved)
{
    std::mt19937 random(2024);
    int resumes = 0;
    for (int round = 0; round < 60; ++round) {
        const std::string script = RandomScript(random);
        std::vector<std::string> answers;
        for (int i = 0; i < 12; ++i) answers.push_back(i % 2 ? "yes" : "\x93\xfa\x96\x7b");

        Player whole;
        whole.Create(script);
        ReaderLayer wholeLayer(*whole.Form1);
        std::vector<std::string> saves;
        std::vector<std::string> textAtSave;
        wholeLayer.OnPrompt = [&] {
            saves.push_back(EncodeSavedState(wholeLayer.Capture()));
            textAtSave.push_back(whole.Screen.Text);
        };
        whole.Answer(answers);
        whole.Run();
        if (saves.empty()) continue;

        const std::size_t at = random() % saves.size();
        Player resumed;
        resumed.Create(script);
        ReaderLayer layer(*resumed.Form1);
        std::string problem;
        ASSERT_TRUE(layer.Restore(*DecodeSavedState(saves[at], problem), problem)) << problem;
        resumed.Answer(std::vector<std::string>(answers.begin() + static_cast<std::ptrdiff_t>(at), answers.end()));
        resumed.Run();
        ++resumes;
        EXPECT_EQ(textAtSave[at] + resumed.Screen.Text, whole.Screen.Text) << script;
        EXPECT_TRUE(resumed.Backend.Composite() == whole.Backend.Composite()) << script;
        EXPECT_EQ(*resumed.Form1->VarValues, *whole.Form1->VarValues) << script;
        EXPECT_EQ(resumed.Form1->LineIndex, whole.Form1->LineIndex) << script;
        EXPECT_EQ(resumed.Form1->Caption(), whole.Form1->Caption()) << script;
        EXPECT_EQ(layer.Capture(), wholeLayer.Capture()) << script;
    }
    EXPECT_GT(resumes, 30);
}

}  // namespace
}  // namespace kirune
