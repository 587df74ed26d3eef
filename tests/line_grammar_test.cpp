// The line grammar: the kind and parts of each form of line, and random chains of conditions
// parsed and then run, which must do what the parse says.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "engine/line_grammar.h"
#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

constexpr std::size_t kAnywhere = std::string_view::npos;

TEST(LineGrammarTest, KindsAndParts)
{
    struct Case {
        const char* line;
        LineKind kind;
        const char* name;
        const char* value;
        bool delimited;
        std::size_t valueAt;  // where the value lies in the line
    } const cases[] = {
        {" \t", LineKind::Empty, "", "", false, kAnywhere},
        {"\x82\xa0!x", LineKind::DoubleByteText, "", "", false, kAnywhere},
        {" # note", LineKind::Comment, "", "", false, kAnywhere},
        {"&a = hello world ", LineKind::Assignment, "a", "hello world", true, 5},
        {"&a=b=c", LineKind::Assignment, "a", "b=c", true, 3},
        {" &abc", LineKind::Assignment, "", "&abc", false, 1},
        {"!  two ", LineKind::Print, "", "  two", false, 1},
        {"!", LineKind::Print, "", "", false, 1},
        {"/ Start", LineKind::Jump, "", "Start", false, 2},
        {"( name ) more", LineKind::Input, " name ", "", true, kAnywhere},
        {"(name", LineKind::Input, "", "", false, kAnywhere},
        {"$ cls", LineKind::ClearScreen, "", "", false, kAnywhere},
        {"$CLS now", LineKind::NoCommand, "", "", false, kAnywhere},
        {"$gamename \"My Game\"", LineKind::GameName, "", "My Game", true, 11},
        {"$GAMENAME \"a\"b\"", LineKind::GameName, "", "a", true, 11},
        {"$GAMENAME", LineKind::GameName, "", "", false, kAnywhere},
        {"$ GAMENAME \"x\"", LineKind::NoCommand, "", "", false, kAnywhere},
        {"$\x82\xa0", LineKind::NoCommand, "", "", false, kAnywhere},
        {"$copyrights", LineKind::Banner, "", "", false, kAnywhere},
        {"?a<b !hi", LineKind::NoCommand, "", "", false, kAnywhere},
        {"?a=b !hi", LineKind::Condition, "", "", false, kAnywhere},
        {"hello", LineKind::NoCommand, "", "", false, kAnywhere},
        {"\xb1", LineKind::NoCommand, "", "", false, kAnywhere},
    };
    for (const Case& c : cases) {
        const std::string_view line = c.line;
        const ParsedLine parsed = ParseLine(line, CodePage::Japanese932);
        EXPECT_EQ(parsed.Kind, c.kind) << c.line;
        EXPECT_EQ(parsed.Name, c.name) << c.line;
        EXPECT_EQ(parsed.Value, c.value) << c.line;
        EXPECT_EQ(parsed.Delimited, c.delimited) << c.line;
        if (c.valueAt != kAnywhere) {
            EXPECT_EQ(OffsetIn(line, parsed.Value), c.valueAt) << c.line;
        }
    }
    // Without a double-byte code page no byte leads a character, so no line is double-byte text.
    EXPECT_EQ(ParseLine("\x82\xa0", CodePage::SingleByte).Kind, LineKind::NoCommand);
}

TEST(LineGrammarTest, ConditionParts)
{
    struct Case {
        const char* line;
        bool inequality;
        const char* name;
        const char* operand;
        const char* command;
        bool literal;
        const char* literalText;
        std::size_t operatorAt;
    } const cases[] = {
        {"?a=b !hi", false, "a", "b", "!hi", false, "", 2},
        {" ?a = \"1\" !ok", false, "a", "\"1\"", "!ok", true, "1", 4},
        {"?a=!hi", false, "a", "", "!hi", false, "", 2},
        {"?a=\"x y\" !hi", false, "a", "\"x", "y\" !hi", true, "x y", 2},
        {"?a=\"x !hi", false, "a", "\"x", "!hi", true, "", 2},
        {"?=\"yes\" !ok", false, "", "\"yes\"", "!ok", true, "yes", 1},
        {"?a<=b !hi", false, "a<", "b", "!hi", false, "", 3},
        {"?a=b !x<>y", true, "a=b !x", "", "y", false, "", 7},
        {"?a<b<>c !x", true, "a", "<>c", "!x", false, "", 2},
        {"?a\"b=\"c\" !x", false, "a\"b", "\"c\"", "!x", true, "b=", 4},
        {"?a=b ?c=\"d\" !x", false, "a", "b", "?c=\"d\" !x", false, "", 2},
    };
    for (const Case& c : cases) {
        const std::string_view line = c.line;
        const ParsedLine parsed = ParseLine(line, CodePage::Japanese932);
        ASSERT_EQ(parsed.Kind, LineKind::Condition) << c.line;
        const ConditionParts& parts = parsed.Condition;
        EXPECT_EQ(parts.Inequality, c.inequality) << c.line;
        EXPECT_EQ(parts.Name, c.name) << c.line;
        EXPECT_EQ(parts.Operand, c.operand) << c.line;
        EXPECT_EQ(parts.Command, c.command) << c.line;
        EXPECT_EQ(parts.Literal, c.literal) << c.line;
        EXPECT_EQ(parts.LiteralText, c.literalText) << c.line;
        EXPECT_EQ(parts.Operator, c.operatorAt) << c.line;
    }
}

// Random condition lines run by the engine must do what their parse says: the parse's tests,
// read with the variables' values, decide how far the chain goes, and the command it reaches
// has the effects of its parts. A second player runs that command on its own, so that every
// other effect (screen, variables, input, jump, title, timer) is compared too.
TEST(LineGrammarTest, RandomChainsRunAsParsed)
{
    // Lead bytes behind a "<", blanks, tabs and quotes move where characters start; " ?" and
    // "?a=" make chains; the commands are of every kind.
    const std::string pieces[] = {"?", "?", "=", "=", "<", ">", "<>", " ", " ", "\t", "\"", "\"", "a", "b", "A", "1",
                                  "\x82", "\x81\x40", "\xe0", "\xb1", " ?", "?a=", "?b<>", " !p", " &a=1", " (b)", " /L", " $CLS", " $gamename \"t\"", " #", " x"};
    const std::string script = "L\n!end\n";
    Player engine;
    Player reference;
    engine.Create(script);
    reference.Create(script);
    std::mt19937 random(932);
    std::size_t held = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string line = "?";
        const int length = static_cast<int>(random() % 16);
        for (int k = 0; k < length; ++k) line += pieces[random() % std::size(pieces)];

        for (Player* player : {&engine, &reference}) {
            TForm1& form = *player->Form1;
            form.Restart();
            form.SetVariable("a", "1");
            form.SetVariable("b", "2");
            form.SetVariable("1", "1");
            form.InputVarName = "a";
            form.LineIndex = 7;
            player->Screen.Text.clear();
        }

        // Where the parse says the chain ends, reading the values before anything runs.
        TForm1& form = *engine.Form1;
        LineParser parser(line, CodePage::Japanese932);
        ParsedLine parsed = parser.Parse(line);
        const bool condition = parsed.Kind == LineKind::Condition;
        bool reached = true;
        while (parsed.Kind == LineKind::Condition) {
            const ConditionParts& c = parsed.Condition;
            const std::string left = form.GetVariable(c.Name.empty() ? std::string_view(form.InputVarName) : c.Name);
            const std::string right = c.Literal ? std::string(c.LiteralText) : form.GetVariable(c.Operand);
            if ((left == right) == c.Inequality) {
                reached = false;
                break;
            }
            parsed = parser.Parse(c.Command);
        }
        const std::string command(parsed.Trimmed);

        form.RunLine(line);
        if (reached) reference.Form1->RunLine(command);
        held += reached && condition;

        TForm1& other = *reference.Form1;
        ASSERT_EQ(engine.Screen.Text, reference.Screen.Text) << line;
        ASSERT_EQ(*form.VarNames, *other.VarNames) << line;
        ASSERT_EQ(*form.VarValues, *other.VarValues) << line;
        ASSERT_EQ(form.InputVarName, other.InputVarName) << line;
        ASSERT_EQ(form.Edit1.Visible(), other.Edit1.Visible()) << line;
        ASSERT_EQ(form.LineIndex, other.LineIndex) << line;
        ASSERT_EQ(engine.Application.Title, reference.Application.Title) << line;
        // A condition arms the step timer whatever its command did.
        ASSERT_EQ(form.Timer1.Interval() == 10, condition || (reached && other.Timer1.Interval() == 10)) << line;
        if (!reached) {
            ASSERT_EQ(engine.Screen.Text, "") << line;
            continue;
        }
        switch (parsed.Kind) {
        case LineKind::Assignment: ASSERT_EQ(form.GetVariable(parsed.Name), parsed.Value) << line; break;
        case LineKind::Print: ASSERT_EQ(engine.Screen.Text, std::string(parsed.Value) + "\n") << line; break;
        case LineKind::Input: ASSERT_EQ(form.InputVarName, parsed.Name) << line; break;
        case LineKind::Jump: ASSERT_EQ(form.LineIndex, parsed.Value == "L" ? 0 : 7) << line; break;
        default: break;
        }
    }
    // Enough chains ran their commands for the comparison to mean something.
    EXPECT_GT(held, 2000u);
}

}  // namespace
}  // namespace kirune
