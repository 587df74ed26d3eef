// One script line as the language server reads it, through the player's line grammar.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lsp/line_reading.h"

#include "text/text.h"

namespace kirune::lsp {

namespace {

Span SpanOf(std::string_view line, std::string_view part)
{
    return {OffsetIn(line, part), part.size()};
}

void AddName(LineReading& reading, std::string_view line, std::string_view name, NameRole role)
{
    // An empty name is the latest input's variable (a condition) or the empty variable.
    if (!name.empty()) reading.Names.push_back({SpanOf(line, name), role});
}

// The references of a print's text, found as the expansion finds them: "%%" is one "%", a "%"
// without a second one behind it leaves the rest as it is.
void ReadExpansions(std::string_view line, std::string_view text, LineReading& reading)
{
    while (!text.empty()) {
        const TextIndex open = TextPos("%", text, kScriptCodePage);
        if (open == 0) return;
        const std::string_view after = text.substr(static_cast<std::size_t>(open));
        const TextIndex close = TextPos("%", after, kScriptCodePage);
        if (close == 0) return;
        if (close > 1) AddName(reading, line, after.substr(0, static_cast<std::size_t>(close) - 1), NameRole::Expanded);
        text = after.substr(static_cast<std::size_t>(close));
    }
}

}  // namespace

LineReading ReadScriptLine(std::string_view line)
{
    LineReading reading;
    LineParser parser(line, kScriptCodePage);
    ParsedLine parsed = parser.Parse(line);
    reading.Kind = parsed.Kind;
    // A condition's command is a line of its own, which may be a condition again.
    for (;;) {
        switch (parsed.Kind) {
        case LineKind::Assignment:
            if (parsed.Delimited) AddName(reading, line, parsed.Name, NameRole::Set);
            break;
        case LineKind::Input:
            if (parsed.Delimited) AddName(reading, line, parsed.Name, NameRole::Set);
            break;
        case LineKind::Print:
            ReadExpansions(line, parsed.Value, reading);
            break;
        case LineKind::Jump:
            reading.JumpSlash = OffsetIn(line, parsed.Trimmed);
            reading.JumpLabel = parsed.Value.empty() ? Span{reading.JumpSlash + 1, 0} : SpanOf(line, parsed.Value);
            break;
        case LineKind::Condition:
            AddName(reading, line, parsed.Condition.Name, NameRole::Compared);
            if (!parsed.Condition.Literal) AddName(reading, line, parsed.Condition.Operand, NameRole::Compared);
            parsed = parser.Parse(parsed.Condition.Command);
            continue;
        default:
            break;
        }
        break;
    }
    return reading;
}

}  // namespace kirune::lsp
