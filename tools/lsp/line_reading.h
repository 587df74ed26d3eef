// What the language server needs of one script line: its kind, the label its jump names, and
// every variable name it sets, compares or expands, each with its place in the line, taken from
// the player's own line grammar.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/line_grammar.h"
#include "text/text.h"

namespace kirune::lsp {

// The server reads every script as the file holds it: code page 932.
constexpr CodePage kScriptCodePage = CodePage::Japanese932;

// Bytes of the line, untrimmed: [Start, Start + Length).
struct Span {
    std::size_t Start = 0;
    std::size_t Length = 0;
    std::size_t End() const { return Start + Length; }
    bool operator==(const Span&) const = default;
};

enum class NameRole : std::uint8_t { Set, Compared, Expanded };

struct NameUse {
    Span At;
    NameRole Role = NameRole::Set;
};

struct LineReading {
    LineKind Kind = LineKind::Empty;
    // The jump of the line, or of the command a condition (or a chain of them) runs: the label's
    // bytes, trimmed, and where the jump's "/" stands.
    std::optional<Span> JumpLabel;
    std::size_t JumpSlash = 0;
    // Names as written; a condition with an empty name (the latest input's variable) and the
    // empty variable are left out.
    std::vector<NameUse> Names;
};

// Reads a line of code page 932 text (the language server's scripts are all Japanese).
LineReading ReadScriptLine(std::string_view line);

}  // namespace kirune::lsp
