// The grammar of a script line: what a line is and where its parts lie. The one place that
// decides it, for the engine, the checker, coverage, exploration and any tool that reads scripts.
// SPDX-License-Identifier: GPL-3.0-or-later
//
// A line is told by the first byte of the line with its blanks (bytes below 33) trimmed, read on
// a code page (which bytes lead a double-byte character):
//
//   kind            trimmed line                     parts set (all else empty or npos)
//   Empty           nothing                          -
//   DoubleByteText  a lead byte first                -
//   Comment         "#" ...                          -
//   Condition       "?" ... with "=" or "<>"         Condition (see ConditionParts)
//   Assignment      "&" name "=" value               Name, Value, Delimited ("=" found); with
//                                                    no "=", Name is empty and Value all of it
//   Print           "!" text                         Value: the bytes behind "!", unexpanded
//   Jump            "/" label                        Value: the label, trimmed
//   Input           "(" name ")" ...                 Name as written, Delimited (")" found)
//   ClearScreen     "$", blanks, "CLS" in any case,  -
//                   and nothing behind it
//   GameName        "$GAMENAME" ... in any case      Value: the title, between the first two
//                                                    double quotes; Delimited (two found)
//   Banner          "$COPYRIGHT" ... in any case     -
//   NoCommand       anything else, a "?" line with neither "=" nor "<>", another "$" line;
//                   FormOfNoCommand tells which
//
// Empty, DoubleByteText and Comment lines are skipped: the run goes on. A NoCommand line and a
// Banner line let the run rest, an Input line until its input is completed.
//
// Every part is a view into the text given to the parser (never a copy), so its place in the
// line is OffsetIn (line, part) and its range that plus its size: what a checker's message or an
// editor's rename needs. Offsets in ConditionParts count from the start of that text as well.
//
// A condition runs its command, which is a line of its own and may be a condition again:
// "?a=b ?c=\"d\" !x" is a chain of two tests and a print. A chain is followed by parsing each
// condition's Command with the same LineParser, in a loop:
//
//     LineParser parser(line, codePage);
//     ParsedLine parsed = parser.Parse(line);
//     while (parsed.Kind == LineKind::Condition) parsed = parser.Parse(parsed.Condition.Command);
//
// which takes time in proportion to the line even for a million chained conditions: the parser
// remembers where its searches ended. Whether a test holds is the engine's business, not the
// grammar's; the parse never depends on the values of variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace kirune {

enum class LineKind : std::uint8_t {
    Empty,
    DoubleByteText,
    Comment,
    Condition,
    Assignment,
    Print,
    Jump,
    Input,
    ClearScreen,
    GameName,
    Banner,
    NoCommand,
};

// Lines that are passed over: the run goes on, nothing else happens.
constexpr bool IsSkipped(LineKind kind)
{
    return kind == LineKind::Empty || kind == LineKind::DoubleByteText || kind == LineKind::Comment;
}

// Lines that do something: neither skipped nor no command.
constexpr bool IsCommand(LineKind kind)
{
    return !IsSkipped(kind) && kind != LineKind::NoCommand;
}

// What a NoCommand line looks like, for a message: a "?" line without an operator, a "$" line
// that matches no keyword, a line that begins with a half-width katakana (0xA1-0xDF, single-byte
// characters on code page 932), or any other.
enum class NoCommandForm : std::uint8_t { Other, ConditionWithoutOperator, UnknownDollar, HalfWidthKana };

// One test of a condition line, and the command it runs when the test holds.
struct ConditionParts {
    static constexpr std::size_t npos = std::string_view::npos;

    // "<>" anywhere in the condition's text, its command included, makes an inequality test;
    // otherwise the first "=" makes an equality test.
    bool Inequality = false;
    std::size_t Operator = npos;    // the first "<" (inequality, not always that of the "<>") or "="
    std::size_t FirstEqual = npos;  // the first "=", also for an inequality
    std::size_t FirstLtGt = npos;   // the first "<>"
    std::string_view Name;          // between "?" and the operator, trimmed; empty stands for
                                    // the variable of the latest input
    std::string_view Rest;          // behind the operator, trimmed
    bool Split = false;             // Rest holds a blank (0x20), where the operand ends
    std::string_view Operand;       // before that blank, trimmed; empty when there is none
    std::string_view Command;       // behind that blank, trimmed; all of Rest when there is none
    // An operand that begins with a double quote is a literal, cut from the condition's first
    // two double quotes (not from the operand); any other operand names a variable.
    bool Literal = false;
    std::size_t Quote1 = npos;
    std::size_t Quote2 = npos;
    std::string_view LiteralText;   // empty when the second quote is missing
};

struct ParsedLine {
    LineKind Kind = LineKind::Empty;
    std::string_view Trimmed;  // the line without its blanks at either end
    std::string_view Name;   // Assignment, Input
    std::string_view Value;  // Assignment: the value; Print: the text; Jump: the label;
                             // GameName: the title
    bool Delimited = false;
    ConditionParts Condition;
};

// The place of a part of a parse in the text it was parsed from.
inline std::size_t OffsetIn(std::string_view line, std::string_view part)
{
    return static_cast<std::size_t>(part.data() - line.data());
}

// Parses a line, and the commands of its conditions, on one code page (which bytes lead a
// double-byte character). Holds a view of the line, which must outlive it.
class LineParser {
public:
    LineParser(std::string_view line, CodePage codePage) : line_(line), codePage_(codePage) {}

    // text: the line, or the Command of a condition parsed from it by this parser (any other
    // text parses as well, without the remembered searches).
    ParsedLine Parse(std::string_view text);

private:
    // A remembered answer to "the first occurrence at or after From".
    struct Memo {
        bool Known = false;
        std::size_t From = 0;
        std::size_t At = 0;
    };

    void ParseInto(std::string_view text, ParsedLine& parsed);
    void ParseCondition(std::string_view L, ParsedLine& parsed);
    void ParseDollar(std::string_view L, ParsedLine& parsed) const;
    // Where TextPos (needle, view) finds the needle, as an offset into the line; npos for none.
    std::size_t Find(std::string_view needle, std::string_view view, Memo& memo) const;
    bool IsCharStart(std::size_t offset) const;
    bool InLine(std::string_view view) const;
    std::string_view From(std::size_t offset) const;

    std::string_view line_;
    CodePage codePage_;
    Memo ltgt_, lt_, equal_, blank_, quote1_, quote2_;
};

// The form of a line parsed as NoCommand.
inline NoCommandForm FormOfNoCommand(const ParsedLine& parsed)
{
    if (parsed.Trimmed.empty()) return NoCommandForm::Other;
    const auto b = static_cast<unsigned char>(parsed.Trimmed[0]);
    if (b == '?') return NoCommandForm::ConditionWithoutOperator;
    if (b == '$') return NoCommandForm::UnknownDollar;
    return b >= 0xA1 && b <= 0xDF ? NoCommandForm::HalfWidthKana : NoCommandForm::Other;
}

// The parse of one line on its own.
inline ParsedLine ParseLine(std::string_view line, CodePage codePage)
{
    return LineParser(line, codePage).Parse(line);
}

}  // namespace kirune
