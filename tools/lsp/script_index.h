// The language server's index of one script: every line read once, where each jump lands by the
// player's rule (the first line equal to the label, letter case ignored), the jumps that reach
// each line, and where each variable is set, compared and expanded.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/line_reading.h"
#include "text/folded_index.h"

namespace kirune::lsp {

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

struct NameOccurrence {
    std::size_t Line = 0;
    NameUse Use;
};

class ScriptIndex {
public:
    // The lines are code page 932 and must outlive the index.
    explicit ScriptIndex(const std::vector<std::string_view>& lines);

    std::size_t LineCount() const { return lines_.size(); }
    const LineReading& Reading(std::size_t line) const { return readings_[line]; }

    // The line a jump to `label` goes on behind, or kNoLine.
    std::size_t Target(std::string_view label) const;
    // The line the jump of `line` reaches, or kNoLine (also for a line without a jump).
    std::size_t JumpTarget(std::size_t line) const;
    // The lines whose jump reaches `target`, in order.
    const std::vector<std::size_t>& JumpsTo(std::size_t target) const;
    // Labels: lines that some jump reaches, and comments written "#name" as labels are.
    std::vector<std::size_t> LabelLines() const;

    // Every use of a variable name (letter case ignored), in line order.
    std::vector<NameOccurrence> Occurrences(std::string_view name) const;
    // The variable names of the script, each in the spelling of its first use.
    std::vector<std::string> VariableNames() const;

private:
    const std::vector<std::string_view>& lines_;
    std::vector<LineReading> readings_;
    FoldedIndex lineIndex_;
    std::vector<std::size_t> targets_;  // per line: where its jump lands
    std::unordered_map<std::size_t, std::vector<std::size_t>> jumpsTo_;
    std::unordered_map<std::string, std::vector<NameOccurrence>> names_;  // folded name -> uses
    std::vector<std::string> nameOrder_;  // folded names in order of first use
};

// True for a comment line written as a label: "#" and a name without blanks.
bool LooksLikeLabel(std::string_view line);

}  // namespace kirune::lsp
