// The main window: the script path beside the program or on the command line, names in any letter
// case, start-up, a restart, a script dropped onto the window, closing and painting.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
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

// "ファイル <path> は開けません." as the error box shows it.
std::string OpenError(const std::string& path)
{
    return "\x83\x74\x83\x40\x83\x43\x83\x8b " + path + " \x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1.";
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

TEST(ScriptPathTest, AProgramNamedInCapitalsPlaysItsScriptInCapitals)
{
    // The program is <dir>/story; its script here is STORY.TXT.
    Player player;
    player.Dir.Write("STORY.TXT", "!A");
    player.CreateWithoutScript();
    EXPECT_EQ(*player.Form1->ScriptLines, TStringList{"!A"});
}

TEST(ScriptPathTest, ANamedScriptPlaysAndAMissingOneGivesTheErrorBoxThenTheIdleWindow)
{
    Player named;
    const std::string path = named.Dir.Write("Other Name.TXT", "$GAMENAME \"Named\"").string();
    named.Application.CreateForm<TForm1>(named.Form1, [&](TForm1& form) { form.ScriptPath = (named.Dir.Path() / "other name.txt").string(); });
    named.Run();
    EXPECT_EQ(named.Backend.Caption(), "Named");

    for (const char* missing : {"nothing.txt", ""}) {
        Player player;
        // A folder given as the script cannot be read either.
        const std::string script = (player.Dir.Path() / missing).string();
        player.Application.CreateForm<TForm1>(player.Form1, [&](TForm1& form) { form.ScriptPath = script; });
        ASSERT_EQ(player.Backend.Errors().size(), 1u) << missing;
        EXPECT_EQ(player.Backend.Errors()[0].Message, OpenError(script));
        player.Run();
        EXPECT_TRUE(player.Form1->ScriptLines->empty());
        EXPECT_EQ(player.Now(), 0u);  // no tick: the idle window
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

// A run of the script to its rest, for comparing pictures.
TBitmap PictureOf(const std::string& script)
{
    Player player;
    player.Create(script);
    player.Run();
    return player.Backend.Composite();
}

constexpr const char* kDropped = "$GAMENAME \"Dropped\"\r\n!Hi\r\n";

TEST(DropTest, AScriptDroppedOnTheBannerPlaysAsIfNamedAtStartUp)
{
    // Dropped once the banner is typed, or while it is typed: then it waits for the print.
    for (const std::uint32_t dropTime : {10000u, 500u}) {
        Player player;
        const std::string path = player.Dir.Write("drop.txt", kDropped).string();
        player.CreateWithoutScript();
        player.Backend.DropFileAt(dropTime, path);
        player.Run();
        EXPECT_EQ(player.Backend.Caption(), "Dropped") << dropTime;
        EXPECT_EQ(*player.Form1->ScriptLines, (TStringList{"$GAMENAME \"Dropped\"", "!Hi"}));
        EXPECT_TRUE(player.Backend.Composite() == PictureOf(kDropped)) << dropTime;
        // The whole banner came first; the screen was then made anew.
        EXPECT_EQ(player.Screen.Text, std::string(BannerText) + "\n<CLS>Hi\n");
    }
}

TEST(DropTest, ADropWhileAScriptIsLoadedChangesNothing)
{
    Player player;
    const std::string path = player.Dir.Write("drop.txt", kDropped).string();
    player.Create("!A");
    player.Backend.DropFileAt(5, path);
    player.Backend.DropFileAt(1000, path);
    player.Run();
    EXPECT_EQ(*player.Form1->ScriptLines, TStringList{"!A"});
    EXPECT_EQ(player.Backend.Caption(), "Kirune Version 0.01");
}

TEST(DropTest, AFileThatCannotBeReadGivesTheErrorBoxAndTheNextDropStillPlays)
{
    Player player;
    const std::string good = player.Dir.Write("drop.txt", kDropped).string();
    const std::string missing = (player.Dir.Path() / "missing.txt").string();
    player.CreateWithoutScript();
    player.Backend.DropFileAt(10000, missing);
    player.Backend.DropFileAt(20000, good);
    player.Run();
    ASSERT_EQ(player.Backend.Errors().size(), 1u);
    EXPECT_EQ(player.Backend.Errors()[0].Message, OpenError(missing));
    EXPECT_EQ(player.Backend.Caption(), "Dropped");
    EXPECT_TRUE(player.Backend.Composite() == PictureOf(kDropped));
}

}  // namespace
}  // namespace kirune
