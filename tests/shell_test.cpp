// Start-up: the script path, loading the script, the failure path, painting and closing.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "shell/script_file.h"
#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::CellIsWhite;
using testing::Player;
using testing::WhitePixels;

TEST(ScriptFileTest, SplitsLinesAtCrLfAndNul)
{
    struct Case {
        std::string bytes;
        TStringList lines;
    } const cases[] = {
        {"A\r\nB", {"A", "B"}},
        {"A\rB", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"A\n\rB", {"A", "", "B"}},
        {"A\r\rB", {"A", "", "B"}},
        {"A\n\nB", {"A", "", "B"}},
        {"A\r\n", {"A"}},
        {"A\r\n\r\n", {"A", ""}},
        {"", {}},
        {std::string("A\0B", 3), {"A"}},
        {std::string("\0A", 2), {}},
        {std::string("A\r\0B", 4), {"A"}},
        {"\r\n", {""}},
        {" \tA \x1a", {" \tA \x1a"}},  // blanks, tabs and Ctrl-Z stay
        {"\xEF\xBB\xBF" "A", {"\xEF\xBB\xBF" "A"}},  // no byte-order mark is recognised
    };
    for (const auto& c : cases) EXPECT_EQ(SplitScriptLines(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
}

// The lines as a plain walk over the bytes finds them, one copy each.
TStringList SplitByWalking(const std::string& bytes)
{
    TStringList lines;
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t stop = i;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
        lines.push_back(text.substr(i, stop - i));
        i = stop;
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

TEST(ScriptFileTest, SplitsLongerTextsAsAPlainWalkDoes)
{
    // The splitter looks at eight bytes at a time: line breaks, CR LF pairs and NULs fall on
    // every place in and across those words.
    std::mt19937 random(7);
    const char alphabet[] = {'A', '\r', '\n', '\x8d', 'b', '\0'};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 40, 'x');
        for (char& c : bytes) c = alphabet[random() % (round % 2 == 0 ? 5 : 6)];
        const ScriptLineList lines = SplitScriptLines(bytes);
        ASSERT_EQ(lines, SplitByWalking(bytes)) << ::testing::PrintToString(bytes);
    }
}

TEST(ScriptFileTest, AppendedLinesFollowTheSplitOnes)
{
    for (const std::string& bytes : TStringList{"", "A", "A\r", "A\r\n", "A\n\r", std::string("A\0B\r\n", 5)}) {
        ScriptLineList lines = SplitScriptLines(bytes);
        lines.push_back("");
        lines.push_back("C");
        TStringList expected = SplitByWalking(bytes);
        expected.push_back("");
        expected.push_back("C");
        EXPECT_EQ(lines, expected) << ::testing::PrintToString(bytes);
    }
}

TEST(StartUpTest, AScriptLoadedOnceCanBeHandedToManyPlayers)
{
    const auto script = std::make_shared<const ScriptLineList>(SplitScriptLines(std::string_view("!%n%x\r\n&n=y\r\n")));
    for (int run = 0; run < 2; ++run) {
        Player player;
        player.Application.CreateForm<TForm1>(player.Form1, [&](TForm1& form) {
            form.ScriptPath = (player.Dir.Path() / "missing.txt").string();
            form.LoadedScript = script;
        });
        player.Form1->Listener = &player.Screen;
        player.Run();
        EXPECT_EQ(player.Form1->ScriptLines, script);
        EXPECT_EQ(player.Screen.Text, "x\n");  // each player starts with no variables
    }
}

TEST(ScriptFileTest, ScriptPathReplacesTheExtensionOfTheFileNameOnly)
{
    struct Case {
        const char* exe;
        const char* script;
    } const cases[] = {
        {"/games/story", "/games/story.txt"},
        {"/games/story.bin", "/games/story.txt"},
        {"/games/story.tar.gz", "/games/story.tar.txt"},
        {"/Old.Games/story", "/Old.Games/story.txt"},
        {"/games/story.", "/games/story.txt"},
        {"story", "story.txt"},
        // UTF-8 names: no byte is taken for half of a double-byte character.
        {"/x/\xE3\x81\x82.bin", "/x/\xE3\x81\x82.txt"},  // あ ends in a byte that code page 932 would pair with the dot
        {"/x/\x95.exe", "/x/\x95.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(TForm1::ScriptPathFor(c.exe), c.script) << c.exe;
}

TEST(ScriptFileTest, ScriptPathKnowsTheSystemsFolderSeparators)
{
    // Windows names folders with either slash; elsewhere a backslash is part of a name.
    const bool backslashSeparates = std::string(kPathSeparators).find('\\') != std::string::npos;
    EXPECT_EQ(TForm1::ScriptPathFor("C:\\Old.Games\\KIRUNE.EXE"), "C:\\Old.Games\\KIRUNE.txt");
    EXPECT_EQ(TForm1::ScriptPathFor("C:\\Old.Games\\story"), backslashSeparates ? "C:\\Old.Games\\story.txt" : "C:\\Old.txt");
}

TEST(StartUpTest, FormCreateBuildsThePlayerStateAndLoadsTheScript)
{
    Player player;
    player.Create("!a\r\n  b  \r\n");
    TForm1& form = *player.Form1;
    EXPECT_EQ(*form.ScriptLines, (TStringList{"!a", "  b  "}));
    EXPECT_EQ(form.LineIndex, 0);
    EXPECT_TRUE(form.PrintIdle);
    EXPECT_FALSE(form.CloseRequested);
    EXPECT_EQ(form.Timer1.Interval(), 10u);
    EXPECT_FALSE(form.Edit1.Visible());
    EXPECT_EQ(form.Edit1.BoundsRect(), (TRect{0, 480, 640, 500}));
    // Black with the cursor block in cell (0, 0); nothing presented before the first paint.
    EXPECT_EQ(WhitePixels(*form.ScreenBitmap, {0, 0, 640, 480}), 200);
    EXPECT_TRUE(CellIsWhite(*form.ScreenBitmap, 0, 0));
    EXPECT_EQ(player.Backend.PresentCount(), 0);
    EXPECT_EQ(player.Backend.Caption(), "Kirune Version 0.01");
    EXPECT_TRUE(player.Backend.Errors().empty());
}

TEST(StartUpTest, RestartGivesTheStateOfStartUpWithTheScriptKept)
{
    // A run that changes everything it can, and rests with the field open and text typed.
    const std::string script = "$GAMENAME \"T\"\n&v=1\n!%v%\n/#on\n#on\n?v=\"1\" (early)\n!%early%\n(w)\n!%w% %v%";
    Player player;
    player.Create(script);
    player.Run();
    ASSERT_TRUE(player.Form1->Edit1.Visible());
    TForm1& form = *player.Form1;
    form.Edit1.SetText("typed");

    form.Restart();
    EXPECT_EQ(form.LineIndex, 0);
    EXPECT_TRUE(form.VarNames->empty());
    EXPECT_TRUE(form.VarValues->empty());
    EXPECT_EQ(form.FindVariable("v"), -1);
    EXPECT_TRUE(form.InputVarName.empty());
    EXPECT_FALSE(form.Edit1.Visible());
    EXPECT_EQ(form.Edit1.Text(), "");
    EXPECT_EQ(form.Edit1.BoundsRect(), (TRect{0, 480, 640, 500}));
    EXPECT_EQ(form.Timer1.Interval(), 10u);
    EXPECT_EQ(player.Backend.Caption(), "Kirune Version 0.01");
    EXPECT_EQ(player.Application.Title, "Kirune");
    EXPECT_EQ(WhitePixels(*form.ScreenBitmap, {0, 0, 640, 480}), 200);

    // Played again, the same script gives what a fresh program gives.
    player.Screen.Text.clear();
    player.Answer({"a", "b"});
    player.Run();
    Player fresh;
    fresh.Create(script);
    fresh.Answer({"a", "b"});
    fresh.Run();
    EXPECT_EQ(player.Screen.Text, fresh.Screen.Text);
    EXPECT_TRUE(*player.Backend.Picture() == *fresh.Backend.Picture());
    EXPECT_EQ(form.GetVariable("w"), "a");
}

TEST(StartUpTest, NoScriptFileOrADirectoryGivesTheBuiltInScript)
{
    Player missing;
    missing.CreateWithoutScript();
    EXPECT_EQ(*missing.Form1->ScriptLines, TStringList{"$COPYRIGHT"});

    Player directory;
    std::filesystem::create_directory(directory.Dir.Path() / "story.txt");
    directory.CreateWithoutScript();
    EXPECT_EQ(*directory.Form1->ScriptLines, TStringList{"$COPYRIGHT"});
    EXPECT_TRUE(directory.Backend.Errors().empty());
}

TEST(StartUpTest, AnEmptyScriptEndsAtTheFirstTick)
{
    Player player;
    player.Create("");
    player.Run();
    EXPECT_TRUE(player.Form1->ScriptLines->empty());
    EXPECT_EQ(player.Now(), 10u);
    EXPECT_EQ(player.Form1->Timer1.Interval(), 0u);
    EXPECT_EQ(WhitePixels(*player.Backend.Picture(), {0, 0, 640, 480}), 200);
    EXPECT_TRUE(CellIsWhite(*player.Backend.Picture(), 0, 0));
}

// A file at `path` that exists but cannot be opened for reading, for as long as it lives, even
// for the superuser: on Windows a file held open by another handle that shares nothing; elsewhere
// a socket.
class UnreadableFile {
public:
    explicit UnreadableFile(const std::filesystem::path& path)
    {
#ifdef _WIN32
        std::ofstream(path, std::ios::binary) << "!x\n";
        Made = _wsopen_s(&fd_, path.wstring().c_str(), _O_RDONLY, _SH_DENYRW, 0) == 0;
#else
        const std::string name = path.string();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() >= sizeof address.sun_path) return;
        name.copy(address.sun_path, name.size());
        Made = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
#endif
    }
    ~UnreadableFile()
    {
#ifdef _WIN32
        if (fd_ >= 0) _close(fd_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;
    bool Made = false;

private:
    int fd_ = -1;
};

TEST(StartUpTest, AnUnreadableScriptShowsTheErrorBoxThenTheIdleWindow)
{
    Player player;
    const std::string path = (player.Dir.Path() / "story.txt").string();
    std::optional<UnreadableFile> unreadable(std::in_place, player.Dir.Path() / "story.txt");
    ASSERT_TRUE(unreadable->Made);

    player.CreateWithoutScript();
    unreadable.reset();
    ASSERT_EQ(player.Backend.Errors().size(), 1u);
    EXPECT_EQ(player.Backend.Errors()[0].Caption, "Kirune");
    // "ファイル <path> は開けません" with a period added.
    EXPECT_EQ(player.Backend.Errors()[0].Message,
              "\x83\x74\x83\x40\x83\x43\x83\x8b " + path + " \x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1.");
    TForm1& form = *player.Form1;
    EXPECT_TRUE(form.ScriptLines->empty());
    EXPECT_EQ(form.Timer1.Interval(), 0u);
    EXPECT_TRUE(form.PrintIdle);

    player.Run();  // the window shows, idle, and nothing more can happen
    EXPECT_EQ(player.Now(), 0u);
    EXPECT_EQ(WhitePixels(*player.Backend.Picture(), {0, 0, 640, 480}), 200);
    player.Backend.CloseAt(5000);
    player.Run();
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(form.ScreenBitmap, nullptr);
}

TEST(CloseTest, ACloseWhileIdleClosesAtOnceAndReleasesTheState)
{
    Player player;
    player.Create("(name)\n");
    player.Backend.CloseAt(500);  // the run waits for input
    player.Run();
    TForm1& form = *player.Form1;
    EXPECT_TRUE(form.Closed());
    EXPECT_TRUE(player.Application.Terminated());
    EXPECT_EQ(player.Now(), 500u);
    EXPECT_EQ(form.ScreenBitmap, nullptr);
    EXPECT_EQ(form.GlyphBitmap, nullptr);
    EXPECT_EQ(form.VarNames, nullptr);
    EXPECT_EQ(form.VarValues, nullptr);
    EXPECT_EQ(form.ScriptLines, nullptr);
}

TEST(CloseTest, ACloseDuringAPrintIsCarriedOutByTheNextTickBeforeAnyLine)
{
    Player player;
    player.Create("!abc\n&after=yes\n");
    player.Backend.CloseAt(30);  // during the first pause
    std::vector<bool> idleAtEachRequest;
    player.Form1->OnCloseQuery = [&](TObject* sender, bool& canClose) {
        idleAtEachRequest.push_back(player.Form1->PrintIdle);
        player.Form1->FormCloseQuery(sender, canClose);
    };
    player.Run();
    EXPECT_EQ(idleAtEachRequest, (std::vector<bool>{false, true}));
    EXPECT_TRUE(player.Form1->Closed());
    // The print ran to its end (c at 112, its pause to 163), the tick at 173 closed the window.
    EXPECT_EQ(player.Now(), 173u);
}

TEST(CloseTest, ACloseDuringTheBannerWaitsForASecondRequest)
{
    Player player;
    player.CreateWithoutScript();
    player.Backend.CloseAt(100);
    player.Run();  // the banner prints, the run rests: no tick carries the close out
    EXPECT_FALSE(player.Form1->Closed());
    EXPECT_TRUE(player.Form1->CloseRequested);
    player.Backend.CloseAt(player.Now() + 1000);
    player.Run();
    EXPECT_TRUE(player.Form1->Closed());
}

TEST(PaintTest, ARepaintShowsTheSurfaceAsFarAsItIsDrawn)
{
    Player player;
    player.Create("$CLS\n");
    TForm1& form = *player.Form1;
    form.FormPaint(&form);
    form.ScreenBitmap->Fill({100, 100, 110, 120}, clWhite);
    EXPECT_EQ(WhitePixels(*player.Backend.Picture(), {0, 0, 640, 480}), 200);
    player.Backend.At(0, Event{EventKind::Expose, 0, 0, {}});
    player.Application.ProcessMessages();
    EXPECT_EQ(*player.Backend.Picture(), *form.ScreenBitmap);
}

}  // namespace
}  // namespace kirune
