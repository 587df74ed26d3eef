// The grammar of a script line, on views into the line.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/line_grammar.h"

namespace kirune {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// True when s begins with the keyword, letters compared as UpperText compares them; the
// keyword is in capitals already. Its bytes are single-byte characters, so the prefix compares
// byte for byte, and a lead byte in s never matches.
bool UpperStartsWith(std::string_view s, std::string_view keyword, CodePage codePage)
{
    if (s.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (IsLeadByte(b, codePage)) return false;
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        if (b != static_cast<unsigned char>(keyword[i])) return false;
    }
    return true;
}

}  // namespace

bool LineParser::InLine(std::string_view view) const
{
    return view.data() >= line_.data() && view.data() + view.size() <= line_.data() + line_.size();
}

inline bool LineParser::IsCharStart(std::size_t offset) const
{
    // A byte is the second of a double-byte character when the run of lead bytes right before
    // it is of odd length.
    if (offset == 0 || !IsLeadByte(static_cast<unsigned char>(line_[offset - 1]), codePage_)) return true;
    std::size_t leads = 0;
    while (offset > leads && IsLeadByte(static_cast<unsigned char>(line_[offset - leads - 1]), codePage_)) ++leads;
    return leads % 2 == 0;
}

std::size_t LineParser::Find(std::string_view needle, std::string_view view, Memo& memo) const
{
    if (view.empty()) return npos;
    const std::size_t from = OffsetIn(line_, view);
    const std::size_t end = from + view.size();
    if (!IsCharStart(from)) {
        // The text starts inside a character of the line (behind a "<" that is not the "<>"):
        // it is read from a different footing, so it is searched on its own.
        const TextIndex p = TextPos(needle, view, codePage_);
        return p > 0 ? from + static_cast<std::size_t>(p) - 1 : npos;
    }
    // Texts that start where a character of the line starts read the same characters as the
    // line, so a search in one can start from the answer of an earlier search.
    std::size_t at = 0;
    if (memo.Known && memo.From <= from && (memo.At == npos || from <= memo.At)) {
        at = memo.At;
    } else {
        at = from;
        while (true) {
            at = needle.size() == 1 ? line_.find(needle[0], at) : line_.find(needle, at);
            if (at == npos || IsCharStart(at)) break;
            ++at;
        }
        memo = Memo{true, from, at};
    }
    return at != npos && at + needle.size() <= end ? at : npos;
}

ParsedLine LineParser::Parse(std::string_view text)
{
    // One object returned on every path, built in place.
    ParsedLine parsed;
    if (InLine(text)) {
        ParseInto(text, parsed);
    } else {
        LineParser(text, codePage_).ParseInto(text, parsed);
    }
    return parsed;
}

void LineParser::ParseInto(std::string_view text, ParsedLine& parsed)
{
    const std::string_view L = TrimBlanksView(text);
    parsed.Trimmed = L;
    if (L.empty()) return;
    const auto first = static_cast<unsigned char>(L[0]);
    if (IsLeadByte(first, codePage_)) {
        parsed.Kind = LineKind::DoubleByteText;
        return;
    }
    switch (first) {
    case '#': parsed.Kind = LineKind::Comment; break;
    case '?': ParseCondition(L, parsed); break;
    case '&': {
        parsed.Kind = LineKind::Assignment;
        const TextIndex e = TextPos("=", L, codePage_);
        parsed.Delimited = e > 0;
        if (parsed.Delimited) {
            parsed.Name = TrimBlanksView(L.substr(1, static_cast<std::size_t>(e) - 2));
            parsed.Value = TrimBlanksView(L.substr(static_cast<std::size_t>(e)));
        } else {
            parsed.Name = L.substr(1, 0);
            parsed.Value = L;
        }
        break;
    }
    case '!':
        parsed.Kind = LineKind::Print;
        parsed.Value = L.substr(1);
        break;
    case '/':
        parsed.Kind = LineKind::Jump;
        parsed.Value = TrimBlanksView(L.substr(1));
        break;
    case '(': {
        parsed.Kind = LineKind::Input;
        const TextIndex c = TextPos(")", L, codePage_);
        parsed.Delimited = c > 0;
        parsed.Name = L.substr(1, c > 0 ? static_cast<std::size_t>(c) - 2 : 0);
        break;
    }
    case '$': ParseDollar(L, parsed); break;
    default: parsed.Kind = LineKind::NoCommand; break;
    }
}

void LineParser::ParseDollar(std::string_view L, ParsedLine& parsed) const
{
    const std::string_view afterDollar = TrimBlanksView(L.substr(1));
    if (afterDollar.size() == 3 && UpperStartsWith(afterDollar, "CLS", codePage_)) {
        parsed.Kind = LineKind::ClearScreen;
    } else if (UpperStartsWith(L, "$GAMENAME", codePage_)) {
        parsed.Kind = LineKind::GameName;
        // The title lies between the line's first two double quotes.
        const TextIndex q1 = TextPos("\"", L, codePage_);
        const TextIndex q2 = q1 > 0 ? TextPos("\"", L.substr(static_cast<std::size_t>(q1)), codePage_) : 0;
        parsed.Delimited = q2 > 0;
        parsed.Value = q2 > 0 ? L.substr(static_cast<std::size_t>(q1), static_cast<std::size_t>(q2) - 1) : L.substr(L.size());
    } else if (UpperStartsWith(L, "$COPYRIGHT", codePage_)) {
        parsed.Kind = LineKind::Banner;
    } else {
        parsed.Kind = LineKind::NoCommand;
    }
}

void LineParser::ParseCondition(std::string_view L, ParsedLine& parsed)
{
    const std::size_t start = OffsetIn(line_, L);
    const std::size_t end = start + L.size();
    // Bytes from offset to the end of L; empty, but in place, when offset lies beyond it.
    auto from = [&](std::size_t offset) { return offset < end ? line_.substr(offset, end - offset) : line_.substr(end, 0); };

    // Both searches run over the whole condition, its command included, "<>" first.
    const std::size_t ltgt = Find("<>", L, ltgt_);
    const std::size_t equal = Find("=", L, equal_);
    if (ltgt == npos && equal == npos) {
        parsed.Kind = LineKind::NoCommand;
        return;
    }
    parsed.Kind = LineKind::Condition;
    ConditionParts& c = parsed.Condition;
    c.FirstLtGt = ltgt;
    c.FirstEqual = equal;
    c.Inequality = ltgt != npos;
    std::size_t restFrom = 0;
    if (c.Inequality) {
        c.Operator = Find("<", L, lt_);
        restFrom = c.Operator + 2;
    } else {
        c.Operator = equal;
        restFrom = c.Operator + 1;
    }
    c.Name = TrimBlanksView(line_.substr(start + 1, c.Operator - (start + 1)));
    c.Rest = TrimBlanksView(from(restFrom));
    const std::size_t blank = Find(" ", c.Rest, blank_);
    if (blank != npos) {
        c.Split = true;
        const std::size_t restStart = OffsetIn(line_, c.Rest);
        c.Operand = TrimBlanksView(line_.substr(restStart, blank - restStart));
        c.Command = TrimBlanksView(from(blank + 1));
    } else {
        c.Operand = c.Rest.substr(0, 0);
        c.Command = c.Rest;
    }
    if (!c.Operand.empty() && c.Operand[0] == '"') {
        c.Literal = true;
        c.Quote1 = Find("\"", L, quote1_);
        c.LiteralText = c.Operand.substr(0, 0);
        if (c.Quote1 != npos) {
            c.Quote2 = Find("\"", from(c.Quote1 + 1), quote2_);
            if (c.Quote2 != npos) c.LiteralText = line_.substr(c.Quote1 + 1, c.Quote2 - c.Quote1 - 1);
        }
    }
}

}  // namespace kirune
