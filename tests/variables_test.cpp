// The variable store and the expansion of %name% references.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

// Each test gets a fresh player made from an empty script, so the variable store starts with no
// names (checked by the second test), and Form reaches that player's form.
class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override { player.Create(""); }
    TForm1& Form() { return *player.Form1; }
    Player player;
};

TEST_F(VariablesTest, ExpansionTable)
{
    // "v" holds a reference as its value: the case "%v%" gives "%name%", so an expanded value is
    // put out as it is and never expanded a second time.
    Form().SetVariable("name", "guest");
    Form().SetVariable("n", "3");
    Form().SetVariable("v", "%name%");
    struct Case {
        const char* text;
        const char* result;
    } const cases[] = {
        {"Hello, %name%.", "Hello, guest."},
        {"%NAME%", "guest"},
        {"[%who%]", "[]"},
        {"50%% off", "50% off"},
        {"100%", "100%"},
        {"a%b", "a%b"},
        {"%name", "%name"},
        {"%name%%n%", "guest3"},
        {"%n%%%", "3%"},
        {"%%%", "%%"},
        {"%%name%%", "%name%"},
        {"% name %", ""},
        {"%v%", "%name%"},
        {"%", "%"},
        {"", ""},
        {"no references", "no references"},
        {"\x95\x25%n%", "\x95\x25" "3"},  // in code page 932 no trail byte is 0x25, so this is a "%" too
    };
    // ExpandVariables takes all of rest and adds to out; out starts as "<" so each expectation
    // also proves the result is appended after what out held, not written over it.
    for (const auto& c : cases) {
        std::string rest = c.text;
        std::string out = "<";
        Form().ExpandVariables(rest, out);
        EXPECT_EQ(out, std::string("<") + c.result) << c.text;
        EXPECT_TRUE(rest.empty());
    }
}

TEST_F(VariablesTest, NamesIgnoreCaseKeepTheirFirstSpellingAndNeverMove)
{
    EXPECT_EQ(Form().GetVariable("never"), "");
    EXPECT_TRUE(Form().VarNames->empty());
    // "SCORE" folds to the same name as "Score", so it changes that entry's value and keeps the
    // first spelling; names with blanks and the empty name are entries of their own.
    Form().SetVariable("Score", "1");
    Form().SetVariable("SCORE", "2");
    Form().SetVariable(" Score", "blank before");
    Form().SetVariable("Score ", "blank behind");
    Form().SetVariable("", "empty name");
    Form().SetVariable("gone", "");
    EXPECT_EQ(*Form().VarNames, (TStringList{"Score", " Score", "Score ", "", "gone"}));
    EXPECT_EQ(*Form().VarValues, (TStringList{"2", "blank before", "blank behind", "empty name", ""}));
    EXPECT_EQ(Form().FindVariable("score"), 0);
    EXPECT_EQ(Form().FindVariable("GONE"), 4);
    EXPECT_EQ(Form().FindVariable("\x82\x81"), -1);
    // Folding covers full-width letters too, so the capital full-width A finds the value set under
    // the small one.
    Form().SetVariable("\x82\x81", "full-width a");
    EXPECT_EQ(Form().GetVariable("\x82\x60"), "full-width a");
}

TEST_F(VariablesTest, AMillionReferencesExpandWithoutRecursion)
{
    Form().SetVariable("x", "y");
    std::string rest;
    // Three million bytes holding one million references, all expanded by one call.
    for (int i = 0; i < 1000000; ++i) rest += "%x%";
    std::string out;
    Form().ExpandVariables(rest, out);
    EXPECT_EQ(out, std::string(1000000, 'y'));
}

}  // namespace
}  // namespace kirune
