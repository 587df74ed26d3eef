// Opening scripts as a desktop program does: a path on the command line, names in any letter
// case, a script dropped onto the window; and the picture's scale.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/picture_scale.h"
#include "shell/command_line.h"
#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;
using testing::TempDir;

// "ファイル <path> は開けません." as the error box shows it.
std::string OpenError(const std::string& path)
{
    // The path goes in byte for byte between the two fixed parts, with a space on each side and a
    // period at the end, so it must match the path the program was given exactly.
    return "\x83\x74\x83\x40\x83\x43\x83\x8b " + path + " \x82\xcd\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1.";
}

// FindFileAnyCase keeps the asked folder as given and matches only the last name with ASCII
// letters folded: an exact match wins, then the name first in byte order ("STORY.TXT" before
// "STORY.txt", as capitals are smaller bytes), a folder never matches, and with no match the asked
// path comes back unchanged.
TEST(ScriptPathTest, FindsTheFileInAnyLetterCaseTheExactNameFirst)
{
#ifdef _WIN32
    GTEST_SKIP() << "names that differ only in letter case are one file on Windows, which opens it by any of them";
#endif
    struct Case {
        const char* name;
        std::vector<std::string> files;     // in the folder Old.Games; a trailing '/' makes a folder
        const char* asked;                  // relative to the temporary folder
        const char* found;                  // likewise; the asked path when nothing matches
    } const cases[] = {
        {"exact name", {"story.txt", "STORY.TXT"}, "Old.Games/story.txt", "Old.Games/story.txt"},
        {"other case", {"STORY.TXT"}, "Old.Games/story.txt", "Old.Games/STORY.TXT"},
        {"several: first byte by byte", {"story.TXT", "Story.txt", "STORY.txt", "STORY.TXT"}, "Old.Games/story.txt", "Old.Games/STORY.TXT"},
        {"a folder does not count", {"STORY.TXT/", "Story.Txt"}, "Old.Games/story.txt", "Old.Games/Story.Txt"},
        {"missing", {"story.md", "stories.txt"}, "Old.Games/story.txt", "Old.Games/story.txt"},
        {"the folder's own case must match", {"story.txt"}, "old.games/story.txt", "old.games/story.txt"},
        {"only a-z fold", {"\xC3\xA9.txt"}, "Old.Games/\xC3\x89.txt", "Old.Games/\xC3\x89.txt"},
        {"a name without extension", {"STORY"}, "Old.Games/story", "Old.Games/STORY"},
    };
    for (const Case& c : cases) {
        // A fresh temporary folder for each case, so the files of one case never meet the next.
        TempDir dir;
        std::filesystem::create_directory(dir.Path() / "Old.Games");
        for (const std::string& file : c.files) {
            // A trailing slash marks a folder: its name without the slash is made as a directory,
            // for the case where a folder carries the matching name.
            if (file.back() == '/') std::filesystem::create_directory(dir.Path() / "Old.Games" / file.substr(0, file.size() - 1));
            else dir.Write("Old.Games/" + file, "x");
        }
        // Asked and expected paths share this base, so the comparison checks only the part
        // FindFileAnyCase may change.
        const std::string base = dir.Path().string() + "/";
        EXPECT_EQ(FindFileAnyCase(base + c.asked), base + c.found) << c.name;
    }
}

TEST(ScriptPathTest, AProgramNamedInCapitalsPlaysItsScriptInCapitals)
{
    // The program is <dir>/story; its script here is STORY.TXT.
    Player player;
    player.Dir.Write("STORY.TXT", "!A");
    player.CreateWithoutScript();
    // The capitalised file is found by its lower-case name and its one line becomes the script.
    EXPECT_EQ(*player.Form1->ScriptLines, TStringList{"!A"});
}

TEST(ScriptPathTest, ANamedScriptPlaysAndAMissingOneGivesTheErrorBoxThenTheIdleWindow)
{
    Player named;
    // Written as "Other Name.TXT" but asked for as "other name.txt", so a named script is also
    // found in any letter case.
    const std::string path = named.Dir.Write("Other Name.TXT", "$GAMENAME \"Named\"").string();
    // The callback sets ScriptPath on the form as it is made; the script is read during
    // CreateForm, as the error check right after it shows.
    named.Application.CreateForm<TForm1>(named.Form1, [&](TForm1& form) { form.ScriptPath = (named.Dir.Path() / "other name.txt").string(); });
    named.Run();
    EXPECT_EQ(named.Backend.Caption(), "Named");

    // The empty name leaves the path naming the temporary folder itself, which is a folder, not a
    // readable file.
    for (const char* missing : {"nothing.txt", ""}) {
        Player player;
        // A folder given as the script cannot be read either.
        const std::string script = (player.Dir.Path() / missing).string();
        player.Application.CreateForm<TForm1>(player.Form1, [&](TForm1& form) { form.ScriptPath = script; });
        // The error box comes up during CreateForm, before any run.
        ASSERT_EQ(player.Backend.Errors().size(), 1u) << missing;
        EXPECT_EQ(player.Backend.Errors()[0].Message, OpenError(script));
        player.Run();
        EXPECT_TRUE(player.Form1->ScriptLines->empty());
        // The clock stays at 0 after Run: with no script the timer never ticks.
        EXPECT_EQ(player.Now(), 0u);  // no tick: the idle window
    }
}

// "--" ends the options, so a name starting with a dash is a script; a lone "-" is a script; after
// "--version" the "x" is not taken as a script; two scripts, an unknown option and an empty
// argument are errors, the first script still kept in the two-script case.
TEST(CommandLineTest, TakesOneScriptPathHelpAndVersion)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* script;  // nullptr: none
        bool help;
        bool version;
        bool error;
    } const cases[] = {
        {{}, nullptr, false, false, false},
        {{"story.txt"}, "story.txt", false, false, false},
        {{"--", "-story.txt"}, "-story.txt", false, false, false},
        {{"-"}, "-", false, false, false},
        {{"--version", "x"}, nullptr, false, true, false},
        {{"a.txt", "--help"}, "a.txt", true, false, false},
        {{"-h"}, nullptr, true, false, false},
        {{"a.txt", "b.txt"}, "a.txt", false, false, true},
        {{"--scale"}, nullptr, false, false, true},
        {{""}, nullptr, false, false, true},
    };
    for (const Case& c : cases) {
        const PlayerCommand command = ParsePlayerCommand(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        // value_or turns "no script" into "(none)", so a missing script and an expected nullptr
        // compare equal as text.
        EXPECT_EQ(command.Script.value_or("(none)"), c.script != nullptr ? c.script : "(none)") << label;
        EXPECT_EQ(command.Help, c.help) << label;
        EXPECT_EQ(command.Version, c.version) << label;
        EXPECT_EQ(!command.Error.empty(), c.error) << label;
    }
    EXPECT_EQ(PlayerVersion(), "kirune 0.01\nLicense: GPL-3.0-or-later\n");
}

TEST(CommandLineTest, WatchNeedsAScript)
{
    // "--watch" sets Watch in either place; alone it is still set but gives an error, and after
    // "--" it is a script's name.
    const struct {
        std::vector<std::string> arguments;
        bool watch;
        bool error;
    } cases[] = {
        {{"--watch", "story.txt"}, true, false},
        {{"story.txt", "--watch"}, true, false},
        {{"--watch"}, true, true},
        {{"--", "--watch"}, false, false},  // a script of that name
    };
    for (const auto& c : cases) {
        const PlayerCommand command = ParsePlayerCommand(c.arguments);
        EXPECT_EQ(command.Watch, c.watch) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(!command.Error.empty(), c.error) << ::testing::PrintToString(c.arguments);
    }
}

// A run of the script to its rest, for comparing pictures.
TBitmap PictureOf(const std::string& script)
{
    // A fresh player for each call, so the picture is that of the script alone, as a reference for
    // the drop tests.
    Player player;
    player.Create(script);
    player.Run();
    return player.Backend.Composite();
}

// CRLF line endings, split into two lines without the carriage returns, as checked below.
constexpr const char* kDropped = "$GAMENAME \"Dropped\"\r\n!Hi\r\n";

TEST(DropTest, AScriptDroppedOnTheBannerPlaysAsIfNamedAtStartUp)
{
    // Dropped once the banner is typed, or while it is typed: then it waits for the print.
    for (const std::uint32_t dropTime : {10000u, 500u}) {
        Player player;
        const std::string path = player.Dir.Write("drop.txt", kDropped).string();
        player.CreateWithoutScript();
        // The drop is queued on the headless clock at the given time; the run reaches it in turn.
        player.Backend.DropFileAt(dropTime, path);
        player.Run();
        EXPECT_EQ(player.Backend.Caption(), "Dropped") << dropTime;
        EXPECT_EQ(*player.Form1->ScriptLines, (TStringList{"$GAMENAME \"Dropped\"", "!Hi"}));
        // Same picture as a fresh run of the dropped script, so nothing of the banner's picture is
        // left.
        EXPECT_TRUE(player.Backend.Composite() == PictureOf(kDropped)) << dropTime;
        // The whole banner came first; the screen was then made anew.
        EXPECT_EQ(player.Screen.Text, std::string(BannerText) + "\n<CLS>Hi\n");
    }
}

TEST(DropTest, ADropWhileAScriptIsLoadedChangesNothing)
{
    Player player;
    const std::string path = player.Dir.Write("drop.txt", kDropped).string();
    // With a script loaded, a drop during its print and one after it are both ignored.
    player.Create("!A");
    player.Backend.DropFileAt(5, path);
    player.Backend.DropFileAt(1000, path);
    player.Run();
    EXPECT_EQ(*player.Form1->ScriptLines, TStringList{"!A"});
    // The caption stays the default, since the dropped script's $GAMENAME never ran.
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
    // Only the missing drop gives an error; the good one after it plays as usual.
    ASSERT_EQ(player.Backend.Errors().size(), 1u);
    EXPECT_EQ(player.Backend.Errors()[0].Message, OpenError(missing));
    EXPECT_EQ(player.Backend.Caption(), "Dropped");
    EXPECT_TRUE(player.Backend.Composite() == PictureOf(kDropped));
}

TEST(PictureScaleTest, ScalesFitsAndCentres)
{
    // Each coordinate is multiplied by the scale and shifted: {1*3+10, 2*3+20, 5*3+10, 7*3+20} is
    // {13, 26, 25, 41}.
    EXPECT_EQ((PictureScale{3, 10, 20}.ToWindow({1, 2, 5, 7})), (TRect{13, 26, 25, 41}));
    // The scale is limited by both sides: 1919/640 is under 3 so 2 fits, 1920 gives 3, and in 3840
    // by 1080 the height, 1080/480, allows only 2.
    EXPECT_EQ(LargestScaleFitting(640, 480, 1919, 1440), 2);
    EXPECT_EQ(LargestScaleFitting(640, 480, 1920, 1440), 3);
    EXPECT_EQ(LargestScaleFitting(640, 480, 3840, 1080), 2);
    EXPECT_EQ(LargestScaleFitting(640, 480, 600, 400), 1);  // never below 1
    // The picture at scale 2 is 1280 by 960, so it sits (1400-1280)/2 = 60 and (1100-960)/2 = 70
    // in; a window smaller than the picture gives offsets of 0, not negative ones.
    EXPECT_EQ(CentredIn(640, 480, 1400, 1100, 2), (PictureScale{2, 60, 70}));
    EXPECT_EQ(CentredIn(640, 480, 640, 480, 1), (PictureScale{1, 0, 0}));
    EXPECT_EQ(CentredIn(640, 480, 600, 400, 1), (PictureScale{1, 0, 0}));
}

TEST(PictureScaleTest, StartingScaleFromDpiOrAsTyped)
{
    // The scale is dpi/96 rounded to nearest with halves up (144 is 1.5, giving 2; 240 is 2.5,
    // giving 3), never under 1 and never over kMaxScale.
    const std::pair<double, int> dpis[] = {{0, 1}, {96, 1}, {143.9, 1}, {144, 2}, {192, 2}, {239, 2}, {240, 3}, {288, 3}, {336, 4}, {100000, kMaxScale}};
    for (const auto& [dpi, scale] : dpis) EXPECT_EQ(ScaleForDpi(dpi), scale) << dpi;

    // Only a line named exactly "Xft.dpi:" counts, with a tab or spaces before the number; the
    // last such line wins, and a name like "*dpi" or "Xft.dpiX", a non-number, zero or an empty
    // list give no value.
    EXPECT_EQ(XftDpiFromResources("Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n"), 144.0);
    EXPECT_EQ(XftDpiFromResources("Xft.dpi: 96\nXft.dpi:\t240.5\n"), 240.5);  // the last wins
    EXPECT_EQ(XftDpiFromResources("*dpi:\t144\nXft.dpiX:\t144\n"), std::nullopt);
    EXPECT_EQ(XftDpiFromResources("Xft.dpi:\tlarge\n"), std::nullopt);
    EXPECT_EQ(XftDpiFromResources("Xft.dpi:\t0\n"), std::nullopt);
    EXPECT_EQ(XftDpiFromResources(""), std::nullopt);

    // Only plain decimals from 1 to 16 pass: no sign, leading zero, space, suffix or fraction.
    EXPECT_EQ(ParseScale("1"), 1);
    EXPECT_EQ(ParseScale("16"), 16);
    for (const char* bad : {"", "0", "17", "-1", "2x", " 2", "002", "1.5"}) EXPECT_EQ(ParseScale(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kirune
