// The variable store and the expansion of %name% references in a text.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/form1.h"
#include "text/text.h"

namespace kirune {

std::ptrdiff_t TForm1::FindVariable(std::string_view name)
{
    // Equal to a first-match search of VarNames ignoring case: a name is appended only when no
    // entry matches, so each folded name has exactly one entry, and indexes never change.
    return variableIndex_.Find(*VarNames, name, TextCodePage());
}

std::string TForm1::GetVariable(std::string_view name)
{
    return std::string(VariableValue(name));
}

std::string_view TForm1::VariableValue(std::string_view name)
{
    const std::ptrdiff_t index = FindVariable(name);
    return index == -1 ? std::string_view() : std::string_view((*VarValues)[static_cast<std::size_t>(index)]);
}

void TForm1::SetVariable(std::string_view name, std::string_view value)
{
    const std::ptrdiff_t index = FindVariable(name);
    if (index == -1) {
        VarNames->emplace_back(name);
        VarValues->emplace_back(value);
        variableIndex_.Add(*VarNames, VarNames->size() - 1, TextCodePage());
    } else {
        // assign keeps the value's storage when it is big enough; value is never a view of it.
        (*VarValues)[static_cast<std::size_t>(index)].assign(value);
    }
}

void TForm1::ExpandVariables(std::string& rest, std::string& out)
{
    AppendExpanded(rest, out);
    rest.clear();
}

void TForm1::AppendExpanded(std::string_view text, std::string& out)
{
    // Works from left to right; each pass moves a leading piece of the text to out. A value is
    // appended as it stands and never scanned again. Offsets into the text stand in for cutting
    // it, so a text with a million references costs time in proportion to its length.
    std::string_view remaining(text);
    while (!remaining.empty()) {
        const TextIndex p = TextPos("%", remaining, TextCodePage());
        if (p == 0) {
            out.append(remaining);
            break;
        }
        const std::string_view after = remaining.substr(static_cast<std::size_t>(p));
        const TextIndex p2 = TextPos("%", after, TextCodePage());
        if (p2 == 0) {
            // A lone "%": the rest stays as it is.
            out.append(remaining);
            break;
        }
        out.append(remaining.substr(0, static_cast<std::size_t>(p - 1)));
        if (p2 == 1) {
            out.push_back('%');
            remaining = after.substr(1);
        } else {
            out.append(VariableValue(after.substr(0, static_cast<std::size_t>(p2 - 1))));
            remaining = after.substr(static_cast<std::size_t>(p2));
        }
    }
}

}  // namespace kirune
