// The condition split of RunLine, on views into the line.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lint/condition_chain.h"

#include "text/text.h"

namespace kirune::lint {

std::string_view TrimView(std::string_view s)
{
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) < 33) ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) < 33) --last;
    return s.substr(first, last - first);
}

ConditionChain::ConditionChain(std::string_view line) : line_(line), charStart_(line.size(), false), current_(line)
{
    // Every text the engine searches while it follows the chain runs to the end of the line.
    // One that starts where a character of the line starts is read as the same characters as
    // the line, so a search in it can start from an earlier search's answer.
    std::size_t i = 0;
    while (i < line.size()) {
        charStart_[i] = true;
        i += (IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) ? 2 : 1;
    }
}

std::size_t ConditionChain::OffsetOf(std::string_view view) const
{
    return static_cast<std::size_t>(view.data() - line_.data());
}

std::string_view ConditionChain::From(std::size_t offset) const
{
    return offset < line_.size() ? line_.substr(offset) : std::string_view();
}

std::size_t ConditionChain::Find(std::string_view needle, std::string_view view, Memo& memo) const
{
    if (view.empty()) return ConditionStep::npos;
    const std::size_t from = OffsetOf(view);
    if (!charStart_[from]) {
        // The text starts inside a character of the line (after a "<" that is not the "<>"):
        // it is read from a different footing, so search it as the engine does.
        const TextIndex p = TextPos(needle, view);
        return p > 0 ? from + static_cast<std::size_t>(p) - 1 : ConditionStep::npos;
    }
    if (memo.Known && memo.From <= from && (memo.At == ConditionStep::npos || from <= memo.At)) return memo.At;
    std::size_t at = from;
    while (true) {
        at = line_.find(needle, at);
        if (at == std::string_view::npos || charStart_[at]) break;
        ++at;
    }
    memo = Memo{true, from, at};
    return at;
}

bool ConditionChain::Next(ConditionStep& step)
{
    if (done_) return false;
    const std::string_view L = current_;
    if (L.empty() || L[0] != '?') {
        done_ = true;
        return false;
    }
    const std::size_t start = OffsetOf(L);
    const std::size_t ltgt = Find("<>", L, ltgt_);
    const std::size_t equal = Find("=", L, equal_);
    if (ltgt == ConditionStep::npos && equal == ConditionStep::npos) {
        done_ = true;
        return false;
    }
    step = ConditionStep{};
    step.Start = start;
    step.FirstLtGt = ltgt;
    step.FirstEqual = equal;
    step.Inequality = ltgt != ConditionStep::npos;
    std::size_t restFrom = 0;
    if (step.Inequality) {
        step.Operator = Find("<", L, lt_);
        restFrom = step.Operator + 2;
    } else {
        step.Operator = equal;
        restFrom = step.Operator + 1;
    }
    step.Name = TrimView(line_.substr(start + 1, step.Operator - (start + 1)));
    step.Rest = TrimView(From(restFrom));
    const std::size_t blank = Find(" ", step.Rest, blank_);
    if (blank != ConditionStep::npos) {
        step.Split = true;
        const std::size_t restStart = OffsetOf(step.Rest);
        step.Operand = TrimView(line_.substr(restStart, blank - restStart));
        step.Command = TrimView(From(blank + 1));
    } else {
        step.Command = step.Rest;
    }
    if (!step.Operand.empty() && step.Operand[0] == '"') {
        step.Literal = true;
        step.Quote1 = Find("\"", L, quote1_);
        if (step.Quote1 != ConditionStep::npos) {
            step.Quote2 = Find("\"", From(step.Quote1 + 1), quote2_);
            if (step.Quote2 != ConditionStep::npos) step.LiteralText = line_.substr(step.Quote1 + 1, step.Quote2 - step.Quote1 - 1);
        }
    }
    current_ = step.Command;
    return true;
}

}  // namespace kirune::lint
