// One script line as the language server reads it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lsp/line_reading.h"

#include "text/text.h"

namespace kirune::lsp {

namespace {

// The trimmed part of line[from, to) as a span of the line.
Span Trimmed(std::string_view line, std::size_t from, std::size_t to)
{
    while (from < to && static_cast<unsigned char>(line[from]) < 33) ++from;
    while (to > from && static_cast<unsigned char>(line[to - 1]) < 33) --to;
    return {from, to - from};
}

// 0-based offset of the first `sub` in line[from, to) not starting on a trail byte, counted from
// the start of that part as TextPos does; npos when there is none.
std::size_t Find(std::string_view line, Span part, std::string_view sub)
{
    const TextIndex at = TextPos(sub, line.substr(part.Start, part.Length));
    return at == 0 ? std::string_view::npos : part.Start + static_cast<std::size_t>(at) - 1;
}

void AddName(LineReading& reading, Span at, NameRole role)
{
    if (at.Length > 0) reading.Names.push_back({at, role});
}

void ReadExpansions(std::string_view line, Span text, LineReading& reading)
{
    std::size_t at = text.Start;
    const std::size_t end = text.End();
    while (at < end) {
        const std::size_t open = Find(line, {at, end - at}, "%");
        if (open == std::string_view::npos) return;
        const std::size_t close = Find(line, {open + 1, end - open - 1}, "%");
        if (close == std::string_view::npos) return;
        if (close > open + 1) AddName(reading, {open + 1, close - open - 1}, NameRole::Expanded);
        at = close + 1;
    }
}

// Reads the command in L = line[span] (trimmed), which may be a condition's command.
void ReadCommand(std::string_view line, Span L, LineReading& reading, bool outermost)
{
    LineKind kind = LineKind::Empty;
    if (L.Length == 0) kind = LineKind::Empty;
    else if (IsLeadByte(static_cast<unsigned char>(line[L.Start]))) kind = LineKind::DoubleByte;
    else if (line[L.Start] == '#') kind = LineKind::Comment;
    else {
        switch (line[L.Start]) {
        case '!': kind = LineKind::Print; break;
        case '&': kind = LineKind::Assign; break;
        case '?': kind = LineKind::Condition; break;
        case '/': kind = LineKind::Jump; break;
        case '(': kind = LineKind::Input; break;
        case '$': {
            const std::string_view text = line.substr(L.Start, L.Length);
            const std::string upper = UpperText(text);
            if (TrimBlanks(upper.substr(1)) == "CLS") kind = LineKind::ClearScreen;
            else if (TextPos("$GAMENAME", upper) == 1) kind = LineKind::GameName;
            else if (TextPos("$COPYRIGHT", upper) == 1) kind = LineKind::Copyright;
            else kind = LineKind::NoCommand;
            break;
        }
        default: kind = LineKind::NoCommand; break;
        }
    }
    if (outermost) reading.Kind = kind;
    const std::size_t end = L.End();
    switch (kind) {
    case LineKind::Print:
        ReadExpansions(line, {L.Start + 1, end - L.Start - 1}, reading);
        break;
    case LineKind::Assign: {
        const std::size_t equals = Find(line, L, "=");
        if (equals != std::string_view::npos) AddName(reading, Trimmed(line, L.Start + 1, equals), NameRole::Set);
        break;
    }
    case LineKind::Input: {
        const std::size_t close = Find(line, L, ")");
        if (close != std::string_view::npos) AddName(reading, {L.Start + 1, close - L.Start - 1}, NameRole::Set);
        break;
    }
    case LineKind::Jump:
        reading.JumpLabel = Trimmed(line, L.Start + 1, end);
        reading.JumpSlash = L.Start;
        break;
    case LineKind::Condition: {
        // "<>" anywhere decides for the whole line; the name then ends at the first "<".
        std::size_t nameEnd = 0;
        std::size_t restStart = 0;
        if (Find(line, L, "<>") != std::string_view::npos) {
            nameEnd = Find(line, L, "<");
            restStart = nameEnd + 2;
        } else if (const std::size_t equals = Find(line, L, "="); equals != std::string_view::npos) {
            nameEnd = equals;
            restStart = equals + 1;
        } else {
            if (outermost) reading.Kind = LineKind::NoCommand;
            break;
        }
        AddName(reading, Trimmed(line, L.Start + 1, nameEnd), NameRole::Compared);
        const Span rest = Trimmed(line, restStart, end);
        const std::size_t blank = Find(line, rest, " ");
        Span operand{rest.Start, 0};
        Span command = rest;
        if (blank != std::string_view::npos) {
            operand = Trimmed(line, rest.Start, blank);
            command = Trimmed(line, blank + 1, rest.End());
        }
        if (operand.Length > 0 && line[operand.Start] != '"') AddName(reading, operand, NameRole::Compared);
        ReadCommand(line, command, reading, false);
        break;
    }
    default:
        break;
    }
}

}  // namespace

LineReading ReadScriptLine(std::string_view line)
{
    LineReading reading;
    ReadCommand(line, Trimmed(line, 0, line.size()), reading, true);
    return reading;
}

}  // namespace kirune::lsp
