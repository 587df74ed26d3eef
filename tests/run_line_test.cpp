// Line commands: every kind of line, and the parses that are easy to get wrong.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/headless_fixture.h"
#include "text/text.h"

namespace kirune {
namespace {

using testing::Player;

// One row of the script table: the script, the answers queued before the run, the screen text
// expected once it rests, and the variables that must exist afterwards with the given values.
// Variables not listed are not checked, so a row with an empty list says nothing about
// assignments.
struct ScriptCase {
    const char* name;
    std::string script;
    std::vector<std::string> inputs;
    std::string screen;  // bytes printed, "\n" per line break, "<CLS>" per clear
    // Each pair is a variable name, then its expected value. Names are passed to FindVariable and
    // GetVariable exactly as written, so a row can check names with blanks, quotes or a trailing
    // "<".
    std::vector<std::pair<std::string, std::string>> variables;
};

const std::string kBanner = std::string(BannerText) + "\n";

// Each script runs from start-up until the run rests for good; "!end" at the end shows the run
// went on past the line under test.
const ScriptCase kScriptCases[] = {
    {"equal unset variables", "?a=b !hi\n!end", {}, "hi\nend\n", {}},
    {"different variables", "&a=1\n?a=b !hi\n!end", {}, "end\n", {}},
    {"literal", "&a=yes\n?a=\"yes\" !hi\n&a=YES\n?a=\"yes\" !again\n!end", {}, "hi\nend\n", {}},
    {"unquoted operand names a variable", "&a=1\n?a=1 !one\n?b=1 !unset\n!end", {}, "unset\nend\n", {}},
    {"no blank: empty operand, whole rest is the command", "?a=!hi\n&a=x\n?a=!again\n!end", {}, "hi\nend\n", {}},
    {"no blank after the literal", "&a=1\n?a=\"1\"!ok\n!end", {}, "end\n", {}},
    {"blanks around the operator", "&a=1\n?a = \"1\" !ok\n!end", {}, "ok\nend\n", {}},
    {"blank inside a literal", "&a=x y\n?a=\"x y\" !hi\n!end", {}, "end\n", {}},
    {"literal without its closing quote", "?a=\"x !hi\n!end", {}, "hi\nend\n", {}},
    {"inequality with the empty literal", "?a<>\"\" !no\n&a=z\n?a<>\"\" !hi\n!end", {}, "hi\nend\n", {}},
    {"empty name means the latest input", "(ans)\n?=\"yes\" !ok\n!end", {"yes"}, "?yes\nok\nend\n", {{"ans", "yes"}}},
    {"<= is an equality of the name a<", "&a<=x\n&b=x\n?a<=b !hi\n!end", {}, "hi\nend\n", {{"a<", "x"}}},
    {"no operator: the run rests", "?a<b !hi\n!end", {}, "", {}},
    {"<> in the command decides the whole line", "&a=1\n&b=1\n?a=b !x<>y\n!end", {}, "end\n", {}},
    {"<> of an inner condition", "&d=1\n?a=b ?c<>d !x\n!end", {}, "x\nend\n", {}},
    {"conditions chain", "&c=d\n?a=b ?c=\"d\" !x\n&c=e\n?a=b ?c=\"d\" !y\n!end", {}, "x\nend\n", {}},
    {"name ends at the first <", "&a=1\n?a<b<>c !x\n!end", {}, "x\nend\n", {}},
    {"quote inside the name", "&a\"b=b=\n?a\"b=\"c\" !x\n!end", {}, "x\nend\n", {{"a\"b", "b="}}},
    {"assignment keeps quotes", "&a=\"x\"\n?a=\"x\" !hi\n!end", {}, "end\n", {{"a", "\"x\""}}},
    {"assignment trims name and value", "&a = hello world \n!end", {}, "end\n", {{"a", "hello world"}}},
    {"assignment splits at the first =", "&a=b=c\n!end", {}, "end\n", {{"a", "b=c"}}},
    {"assignment without =", "&abc\n!end", {}, "end\n", {{"", "&abc"}}},
    {"assignment value is not expanded", "&a=1\n&b=%a%\n!%b%\n!end", {}, "%a%\nend\n", {{"b", "%a%"}}},
    {"empty print", "!\n!end", {}, "\nend\n", {}},
    {"blanks behind ! stay", "!  two  \n!end", {}, "  two\nend\n", {}},
    {"print expands", "&n=Taro\n!Hi %N%, 100%% ok\n", {}, "Hi Taro, 100% ok\n", {}},
    {"jump ignores case, not blanks", "/ Start\n start \n!skipped\nSTART\n!end", {}, "end\n", {}},
    {"jump to the empty label", "/\n!skipped\n\n!end", {}, "end\n", {}},
    {"jump without an empty line goes on", "/\n!end", {}, "end\n", {}},
    {"jump to an unknown label goes on", "/nowhere\n!end", {}, "end\n", {}},
    {"jump lands behind its label", "/#here\n!skipped\n#here\n!end", {}, "end\n", {}},
    {"input name keeps its blanks", "( name )\n!%name%|% name %\n", {"v"}, "?v\n|v\n", {{" name ", "v"}}},
    {"input without )", "(name\n!end", {"v"}, "?v\nend\n", {{"", "v"}}},
    {"input ignores what follows )", "(ans) more\n!end", {"v"}, "?v\nend\n", {{"ans", "v"}}},
    {"input kept as typed", "(ans)\n?ans=\"yes\" !trimmed\n!end", {"  yes "}, "?  yes \nend\n", {{"ans", "  yes "}}},
    {"echo is not expanded", "&x=1\n(ans)\n!end", {"50%x%"}, "?50%x%\nend\n", {{"ans", "50%x%"}}},
    {"enter on the empty field", "(ans)\n!end", {""}, "?\nend\n", {{"ans", ""}}},
    {"clear screen in any case", "!a\n$cls\n!b\n$ CLS\n!end", {}, "a\n<CLS>b\n<CLS>end\n", {}},
    {"clear screen with more behind it", "$CLS now\n!end", {}, "", {}},
    {"title with a blank before the keyword", "$ GAMENAME \"x\"\n!end", {}, "", {}},
    {"banner in any case rests", "$copyright\n!end", {}, kBanner, {}},
    {"banner with more behind it", "$COPYRIGHTS\n!end", {}, kBanner, {}},
    {"other $ line rests", "$END\n!end", {}, "", {}},
    {"comment", " # note\n!end", {}, "end\n", {}},
    {"no command rests", "hello\n!end", {}, "", {}},
    {"blank and control lines are skipped", " \t\x01\n\n!end", {}, "end\n", {}},
    {"double-byte first is skipped", "\x82\xa0\x82\xa2\n!end", {}, "end\n", {}},
    {"half-width katakana first rests", "\xb1\n!end", {}, "", {}},
    {"banner as a condition's command goes on", "?a=b $COPYRIGHT\n!end", {}, kBanner + "end\n", {}},
    {"no command as a condition's command goes on", "?a=b hello\n?a=b ?x\n!end", {}, "end\n", {}},
    {"a full row wraps, then breaks", "!" + std::string(64, 'x') + "\n!end", {}, std::string(64, 'x') + "\n\nend\n", {}},
};

// Each row gets a fresh Player, so variables, screen text and timer state never carry over from
// one row to the next. Every failure is tagged with the row's name, since all rows share this one
// test.
TEST(RunLineTest, ScriptTable)
{
    for (const ScriptCase& c : kScriptCases) {
        Player player;
        // The answers are queued before Run, which plays until the run rests for good, so each
        // input line finds its answer already waiting. A row with fewer answers than input lines
        // leaves the run resting at the first unanswered prompt.
        player.Answer(c.inputs);
        player.Create(c.script);
        player.Run();
        EXPECT_EQ(player.Screen.Text, c.screen) << c.name;
        for (const auto& [name, value] : c.variables) {
            // FindVariable gives -1 for a name that was never set. Checking it before GetVariable
            // tells an unset variable from one set to the empty string, as in the "enter on the
            // empty field" row.
            EXPECT_NE(player.Form1->FindVariable(name), -1) << c.name << ": " << name;
            EXPECT_EQ(player.Form1->GetVariable(name), value) << c.name << ": " << name;
        }
    }
}

// The rows show three things: the keyword's case does not matter, a bare keyword gives the empty
// title, and the title ends at its second quote ("a\"b\"" gives "a"). Application.Title and the
// backend caption must both get the same text.
TEST(RunLineTest, TitleSetsTheApplicationTitleAndTheCaption)
{
    struct Case {
        const char* line;
        const char* title;
    } const cases[] = {
        {"$gamename \"My Game\"", "My Game"},
        {"$GAMENAME", ""},
        {"$GAMENAME \"a\"b\"", "a"},
        {"$GAMENAME \"\x8e\x84\x82\xcc \x97\xb7\"", "\x8e\x84\x82\xcc \x97\xb7"},  // 私の 旅
    };
    // Each line is followed by "!end", so a screen of exactly "end\n" proves both that the title
    // line printed nothing and that the run went on past it.
    for (const auto& c : cases) {
        Player player;
        player.Create(std::string(c.line) + "\n!end\n");
        player.Run();
        EXPECT_EQ(player.Application.Title, c.title) << c.line;
        EXPECT_EQ(player.Backend.Caption(), c.title) << c.line;
        EXPECT_EQ(player.Screen.Text, "end\n") << c.line;
    }
}

// The code page is set before Create, so the script is read on it from the start. On the
// single-byte page, 0x82 is an ordinary first character, not the start of double-byte text as in
// the table's "double-byte first is skipped" row. The line counts as no command, the run rests,
// and "end" never prints.
TEST(RunLineTest, OnASingleByteCodePageAHighFirstByteRests)
{
    Player player;
    player.Application.TextCodePage = CodePage::SingleByte;
    player.Create("\x82\xa0\n!end\n");
    player.Run();
    EXPECT_EQ(player.Screen.Text, "");
}

TEST(RunLineTest, PlayersOnDifferentCodePagesRunSideBySide)
{
    // Each program reads text on its own code page: running one never changes the other's.
    Player japanese;
    // Both players live in one process at once. The single-byte one has its code page set before
    // Create, as in the test above.
    Player singleByte;
    singleByte.Application.TextCodePage = CodePage::SingleByte;
    japanese.Create("\x82\xa0\n!end\n");
    singleByte.Create("\x82\xa0\n!end\n");
    // RunLine runs only the one line, so the timer interval read right after it is the state that
    // line left, with no later line changing it.
    japanese.Form1->RunLine("\x82\xa0");
    singleByte.Form1->RunLine("\x82\xa0");
    EXPECT_EQ(japanese.Form1->Timer1.Interval(), 10u);   // double-byte text: skipped
    EXPECT_EQ(singleByte.Form1->Timer1.Interval(), 0u);  // no command: the run rests
}

// Every "?a=b " holds because a and b are both unset and so equal, as in the table's first row.
// The print is therefore reached only after all 10000 conditions have passed, and "deep" shows
// that the run got through every level.
TEST(RunLineTest, TenThousandNestedConditionsRunWithoutExhaustingTheStack)
{
    std::string line;
    for (int i = 0; i < 10000; ++i) line += "?a=b ";
    Player player;
    player.Create(line + "!deep\n!end\n");
    player.Run();
    EXPECT_EQ(player.Screen.Text, "deep\nend\n");
}

// A line counts as armed when it leaves Timer1's interval at 10, the state that lets the run go on
// to the next line; every other line leaves the run resting. A condition whose command is an input
// ("?a=b (x)") still leaves the timer armed, while a bare input line does not.
TEST(RunLineTest, TheTimerStateEachLineLeaves)
{
    struct Case {
        const char* line;
        bool armed;
    } const cases[] = {
        {"", true}, {"#c", true}, {"&a=1", true}, {"!", true}, {"/x", true}, {"$CLS", true}, {"$GAMENAME \"t\"", true},
        {"?a=b hello", true}, {"?a<>b !x", true}, {"?a=b (x)", true},
        {"?ab", false}, {"(x)", false}, {"$COPYRIGHT", false}, {"$X", false}, {"x", false},
    };
    for (const auto& c : cases) {
        Player player;
        // An empty script gives RunLine nothing around it, so "/x" finds no label and the line's
        // own effect on the timer is all that is measured.
        player.Create("");
        player.Form1->RunLine(c.line);
        EXPECT_EQ(player.Form1->Timer1.Interval() == 10, c.armed) << c.line;
    }
}

}  // namespace
}  // namespace kirune

namespace kirune {
namespace {

// The labels come from a fixed formula, so the test is repeatable. Its reference is FindListEntry,
// a plain search from the top of the script lines.
TEST(JumpTest, AJumpFindsTheFirstLineEqualToItsLabelWhateverTheMixOfLabels)
{
    // Labels of many lengths and first letters, in several letter cases, some repeated, and
    // lines that differ only by blanks: every jump must land where a search from the top would.
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) {
        // Each label is one of five first characters, chosen by i % 5, then i % 23 copies of a
        // letter from 'a' to 'g', chosen by i % 7. For example, i = 8 gives "#aBx!"[3] = 'x'
        // followed by 8 copies of 'b', that is "xbbbbbbbb".
        std::string label = std::string(1, static_cast<char>("#aBx!"[i % 5])) + std::string(static_cast<std::size_t>(i % 23), static_cast<char>('a' + i % 7));
        // Every third label is upper-cased on the Japanese code page, so the same label appears in
        // more than one case and the jump's case-blind match is exercised.
        if (i % 3 == 0) label = UpperText(label, CodePage::Japanese932);
        // Every eleventh label gets a trailing blank. That line then differs from its trimmed
        // label only by a blank, which the table shows a jump does not ignore.
        if (i % 11 == 0) label += " ";
        lines.push_back(label);
    }
    Player player;
    std::string script;
    for (const std::string& line : lines) script += line + "\n";
    player.Create(script);
    // Every seventh line becomes a jump target. Odd indices are upper-cased first, so the jump's
    // label is often in a different case from the line it should reach.
    for (std::size_t i = 0; i < lines.size(); i += 7) {
        // Trimming removes the trailing blank. A target built from a blanked line may then match
        // an earlier unblanked line or none at all, and the reference search decides which.
        const std::string label = TrimBlanks(i % 2 ? UpperText(lines[i], CodePage::Japanese932) : lines[i]);
        // LineIndex is set to -5 as a marker. When no line matches, the check below expects it to
        // stay -5, so a jump to an unknown label must leave the position alone.
        player.Form1->LineIndex = -5;
        player.Form1->RunLine("/" + label);
        // LineIndex is compared with the index found itself. After RunLine it therefore holds the
        // label line's own index, and the run goes on from the line after it.
        const std::ptrdiff_t expected = FindListEntry(*player.Form1->ScriptLines, label, CodePage::Japanese932);
        EXPECT_EQ(player.Form1->LineIndex, expected == -1 ? -5 : expected) << label;
    }
}

}  // namespace
}  // namespace kirune
