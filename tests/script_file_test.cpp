// Loading a script file: its bytes split into lines at CR, LF, CR LF and NUL.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/application.h"
#include "shell/script_file.h"
#include "support/lines_by_walking.h"

namespace kirune {
namespace {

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
        ASSERT_EQ(lines, testing::LinesByWalking(bytes)) << ::testing::PrintToString(bytes);
    }
}

TEST(ScriptFileTest, AppendedLinesFollowTheSplitOnes)
{
    for (const std::string& bytes : TStringList{"", "A", "A\r", "A\r\n", "A\n\r", std::string("A\0B\r\n", 5)}) {
        ScriptLineList lines = SplitScriptLines(bytes);
        lines.push_back("");
        lines.push_back("C");
        TStringList expected = testing::LinesByWalking(bytes);
        expected.push_back("");
        expected.push_back("C");
        EXPECT_EQ(lines, expected) << ::testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace kirune
