// The language server's index of one script.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lsp/script_index.h"

#include <algorithm>

#include "text/text.h"

namespace kirune::lsp {

// The constructor makes two passes. The first reads every line and fills lineIndex_, so the second
// can resolve a jump to any line, earlier or later. targets_ starts as kNoLine for every line, and
// it stays so for lines without a jump or whose label matches no line.
ScriptIndex::ScriptIndex(const std::vector<std::string_view>& lines) : lines_(lines), readings_(lines.size()), targets_(lines.size(), kNoLine)
{
    lineIndex_.Reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lineIndex_.Add(lines_, i, kScriptCodePage);
        readings_[i] = ReadScriptLine(lines[i]);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineReading& reading = readings_[i];
        if (reading.JumpLabel) {
            const std::size_t target = Target(lines[i].substr(reading.JumpLabel->Start, reading.JumpLabel->Length));
            targets_[i] = target;
            // Lines are visited in ascending order, so each jumpsTo_ list is in line order.
            if (target != kNoLine) jumpsTo_[target].push_back(i);
        }
        for (const NameUse& use : reading.Names) {
            std::string folded = FoldCase(lines[i].substr(use.At.Start, use.At.Length), kScriptCodePage);
            // Names are keyed by their folded form, and try_emplace adds a key only on first
            // sight, so nameOrder_ holds each folded name once.
            auto [entry, added] = names_.try_emplace(folded);
            if (added) nameOrder_.push_back(std::move(folded));
            entry->second.push_back({i, use});
        }
    }
}

std::size_t ScriptIndex::Target(std::string_view label) const
{
    const std::ptrdiff_t found = lineIndex_.Find(lines_, label, kScriptCodePage);
    // Find gives a negative value when no line equals the label.
    return found < 0 ? kNoLine : static_cast<std::size_t>(found);
}

std::size_t ScriptIndex::JumpTarget(std::size_t line) const
{
    return line < targets_.size() ? targets_[line] : kNoLine;
}

const std::vector<std::size_t>& ScriptIndex::JumpsTo(std::size_t target) const
{
    // A static empty vector lets a line that no jump reaches be answered by reference.
    static const std::vector<std::size_t> kNone;
    const auto found = jumpsTo_.find(target);
    return found == jumpsTo_.end() ? kNone : found->second;
}

std::vector<std::size_t> ScriptIndex::LabelLines() const
{
    std::vector<std::size_t> labels;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // A line appears once, even when a jump reaches it and it is also written as "#name".
        if (jumpsTo_.contains(i) || LooksLikeLabel(lines_[i])) labels.push_back(i);
    }
    return labels;
}

std::vector<NameOccurrence> ScriptIndex::Occurrences(std::string_view name) const
{
    const auto found = names_.find(FoldCase(name, kScriptCodePage));
    // The uses are returned as a copy; an unknown name gives an empty vector.
    return found == names_.end() ? std::vector<NameOccurrence>() : found->second;
}

std::vector<std::string> ScriptIndex::VariableNames() const
{
    std::vector<std::string> names;
    names.reserve(nameOrder_.size());
    for (const std::string& folded : nameOrder_) {
        // at() cannot miss and front() has an element, because each key in nameOrder_ was added to
        // names_ together with a use.
        const NameOccurrence& first = names_.at(folded).front();
        names.emplace_back(lines_[first.Line].substr(first.Use.At.Start, first.Use.At.Length));
    }
    return names;
}

bool LooksLikeLabel(std::string_view line)
{
    if (line.size() < 2 || line[0] != '#') return false;
    // Bytes are compared unsigned, so bytes of 128 and above pass, and only spaces and control
    // bytes fail. For example, "#end" passes, while "#a b" and a lone "#" do not.
    return std::all_of(line.begin() + 1, line.end(), [](char c) { return static_cast<unsigned char>(c) >= 33; });
}

}  // namespace kirune::lsp
