// Rows as readers follow them: whole rows in order, the question a field asks, the answer's echo
// told apart, clears told once; listeners side by side; code page 932 decoded as it arrives.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "screen/rows.h"
#include "shell/command_line.h"
#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

// Rows as "text|answer", clears as "<CLS>", questions as "ask:text", answer bytes as collected.
class RowLog : public RowListener {
public:
    std::vector<std::string> Events;
    std::string AnswerBytes;

protected:
    void RowByte(char c, bool answer) override
    {
        if (answer) AnswerBytes += c;
    }
    void RowCompleted(const std::string& row, bool answer) override { Events.push_back(row + (answer ? "|answer" : "")); }
    void RowsCleared() override { Events.push_back("<CLS>"); }
    void QuestionAsked() override { Events.push_back("ask:" + Question()); }
};

TEST(ReaderRowsTest, RowsQuestionsAnswersAndClearsInOrderBesideAnotherListener)
{
    Player player;
    player.Create("!Line one\r\n!What is your name?\r\n(name)\r\n!Hello, %name%!\r\n$CLS\r\n$CLS\r\n!\r\n(next)\r\n!After\r\n");
    RowLog rows;
    player.Form1->AddListener(rows);
    player.Answer({"Taro", "yes"});
    player.Run();

    const std::vector<std::string> expected = {
        "Line one", "What is your name?", "ask:What is your name?", "?Taro|answer", "Hello, Taro!",
        // Two clears with nothing between are one; a clear forgets the rows before it, so a
        // question after nothing but a blank row has no text.
        "<CLS>", "", "ask:", "?yes|answer", "After",
    };
    EXPECT_EQ(rows.Events, expected);
    EXPECT_EQ(rows.AnswerBytes, "Taroyes");
    // The listener that was there first still hears everything.
    EXPECT_EQ(player.Screen.Text, "Line one\nWhat is your name?\n?Taro\nHello, Taro!\n<CLS><CLS>\n?yes\nAfter\n");

    // With one listener left, the grid calls it directly again; with none, nothing.
    player.Form1->RemoveListener(rows);
    EXPECT_EQ(player.Form1->Listener, &player.Screen);
    player.Form1->RemoveListener(player.Screen);
    EXPECT_EQ(player.Form1->Listener, nullptr);
}

TEST(ReaderRowsTest, AnAnswerThatWrapsIsAnswerOnEveryRowItFills)
{
    Player player;
    player.Create("!Say something long\r\n(long)\r\n!Done\r\n");
    RowLog rows;
    player.Form1->AddListener(rows);
    const std::string answer(70, 'x');
    player.Answer({answer});
    player.Run();
    ASSERT_EQ(rows.Events.size(), 5u);
    EXPECT_EQ(rows.Events[2], "?" + std::string(63, 'x') + "|answer");
    EXPECT_EQ(rows.Events[3], std::string(7, 'x') + "|answer");
    EXPECT_EQ(rows.Events[4], "Done");
    EXPECT_EQ(rows.AnswerBytes, answer);
}

TEST(ReaderRowsTest, Cp932StreamWritesEachCharacterWhenComplete)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> out;  // after each byte
        std::string flushed;
    } const cases[] = {
        {"A", {"A"}, ""},
        {"\x82\xA0", {"", "\xE3\x81\x82"}, ""},                     // あ
        {"\x82\x20", {"", "\xEF\xBF\xBD "}, ""},                    // a lead byte before no trail
        {"\x82", {""}, "\xEF\xBF\xBD"},                             // a row ends inside a character
        {"\xB1", {"\xEF\xBD\xB1"}, ""},                             // ｱ, a single byte
    };
    for (const Case& c : cases) {
        Cp932Stream stream;
        std::vector<std::string> out;
        for (const char b : c.bytes) out.push_back(stream.Feed(static_cast<unsigned char>(b)));
        EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(stream.Flush(), c.flushed) << ::testing::PrintToString(c.bytes);
    }
}

TEST(ReaderRowsTest, EscapeIsTheReadersKeyToSilenceSpeechUnlessTheInputMethodTakesIt)
{
    EXPECT_EQ(ReaderActionOf(kKeyEscape, 0), ReaderAction::StopSpeech);
    EXPECT_EQ(ReaderActionOf(kKeyEscape, ssShift), ReaderAction::StopSpeech);
    EXPECT_EQ(ReaderActionOf(kKeyEscape, ssCtrl), ReaderAction::None);
    EXPECT_EQ(ReaderActionOf(kKeyEscape, ssAlt), ReaderAction::None);

    Player player;
    player.Create("(name)\r\n");
    std::vector<ReaderAction> told;
    player.Application.OnReaderKey = [&](ReaderAction action) {
        told.push_back(action);
        return false;
    };
    std::vector<std::uint16_t> released;
    const auto keyUp = player.Form1->Edit1.OnKeyUp;
    player.Form1->Edit1.OnKeyUp = [&](TObject* sender, std::uint16_t& key, TShiftState shift) {
        released.push_back(key);
        keyUp(sender, key, shift);
    };
    player.Backend.PressKeyAt(500, kKeyEscape);
    // Pressed while the input method converts, Escape is the input method's.
    Event imeEscape{EventKind::KeyDown, kKeyEscape, 0, {}};
    imeEscape.ImeKey = true;
    player.Backend.At(600, imeEscape);
    player.Backend.At(600, Event{EventKind::KeyUp, kKeyEscape, 0, {}});
    player.Backend.TypeLineAt(700, "ab");
    player.Run();

    EXPECT_EQ(told, std::vector<ReaderAction>{ReaderAction::StopSpeech});
    EXPECT_EQ(player.Backend.ReaderActions, std::vector<ReaderAction>{ReaderAction::StopSpeech});
    EXPECT_EQ(released, (std::vector<std::uint16_t>{kKeyEscape, kKeyReturn}));
    EXPECT_EQ(player.Form1->GetVariable("name"), "ab");
}

TEST(ReaderRowsTest, TextAndSpeakAreOptionsOfThePlayer)
{
    struct Case {
        std::vector<std::string> arguments;
        bool text;
        bool speak;
        bool error;
    } const cases[] = {
        {{"--text", "story.txt"}, true, false, false},
        {{"--text"}, true, false, false},
        {{"--speak", "story.txt"}, false, true, false},
        {{"--text", "--speak", "story.txt"}, true, true, true},
        {{"--", "--text"}, false, false, false},
    };
    for (const Case& c : cases) {
        const PlayerCommand command = ParsePlayerCommand(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(command.Text, c.text) << label;
        EXPECT_EQ(command.Speak, c.speak) << label;
        EXPECT_EQ(!command.Error.empty(), c.error) << label;
    }
}

}  // namespace
}  // namespace kirune
