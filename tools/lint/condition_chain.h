// The engine's split of a condition line, step by step along a chain of conditions, as views
// into the line. Gives the same parts as RunLine, and does it in time proportional to the line
// even for a line of a million chained conditions.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kirune::lint {

// s without the bytes below 33 at its start and end, as TrimBlanks does, but as a view.
std::string_view TrimView(std::string_view s);

// One condition of a chain. Offsets count from the start of the line given to ConditionChain;
// npos stands for "none".
struct ConditionStep {
    static constexpr std::size_t npos = std::string_view::npos;

    std::size_t Start = 0;         // the "?"
    bool Inequality = false;       // a "<>" test, chosen because the line holds "<>" anywhere
    std::size_t Operator = 0;      // the first "<" (inequality) or the first "=" (equality)
    std::size_t FirstEqual = npos; // the first "=" of this condition's text, also for an inequality
    std::size_t FirstLtGt = npos;  // the first "<>" of this condition's text
    std::string_view Name;         // trimmed; empty stands for the latest input's variable
    std::string_view Rest;         // after the operator, trimmed
    bool Split = false;            // Rest holds a blank (space), where the operand ends
    std::string_view Operand;      // trimmed; empty when Rest holds no blank
    std::string_view Command;      // trimmed; all of Rest when it holds no blank
    bool Literal = false;          // the operand starts with a double quote
    std::size_t Quote1 = npos;     // the first two double quotes of this condition's text,
    std::size_t Quote2 = npos;     // which the literal is read from
    std::string_view LiteralText;  // what a literal operand compares with
};

// Walks the conditions of one line in the order the engine runs them when each test holds.
class ConditionChain {
public:
    // line: the trimmed line; it starts with "?".
    explicit ConditionChain(std::string_view line);

    // Parses the next condition into step; false when the chain is over, and then Command()
    // is the line the last condition runs: not a condition with "=" or "<>" (it may be empty,
    // a comment, or a "?" line without an operator).
    bool Next(ConditionStep& step);
    std::string_view Command() const { return current_; }

private:
    // A remembered answer to "the first occurrence at or after From".
    struct Memo {
        bool Known = false;
        std::size_t From = 0;
        std::size_t At = 0;
    };

    // Where TextPos(needle, view) finds the needle, as an offset into the line; view is a
    // suffix of the line.
    std::size_t Find(std::string_view needle, std::string_view view, Memo& memo) const;
    std::size_t OffsetOf(std::string_view view) const;
    std::string_view From(std::size_t offset) const;

    std::string_view line_;
    std::vector<bool> charStart_;  // true where a character starts, read from the line's start
    std::string_view current_;
    bool done_ = false;
    Memo ltgt_, lt_, equal_, blank_, quote1_, quote2_;
};

}  // namespace kirune::lint
