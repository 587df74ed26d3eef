// One script line: the engine carries out what the line grammar makes of it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "engine/line_grammar.h"
#include "shell/form1.h"
#include "text/text.h"

namespace kirune {

void TForm1::RunLine(std::string_view line)
{
    // A condition runs its command as a line of its own and arms the step timer once the
    // command is done. Chains of conditions are followed by this loop rather than by calling
    // RunLine again, so that no line can exhaust the stack; the arming owed by the conditions
    // of the chain happens after the last command, where each of the nested calls would have
    // done it, one right after the other.
    bool conditionArms = false;
    LineParser parser(line, TextCodePage());
    std::string_view text = line;
    while (true) {
        DisarmStepTimer();
        const ParsedLine parsed = parser.Parse(text);
        switch (parsed.Kind) {
        case LineKind::Empty:
        case LineKind::DoubleByteText:
        case LineKind::Comment:
            ArmStepTimer();
            break;
        case LineKind::Condition: {
            const ConditionParts& c = parsed.Condition;
            const std::string_view value = c.Literal ? c.LiteralText : VariableValue(c.Operand);
            // Both values are read in place: nothing sets a variable between here and the test.
            const bool equal = VariableValue(c.Name.empty() ? std::string_view(InputVarName) : c.Name) == value;
            if (equal != c.Inequality) {
                conditionArms = true;
                text = c.Command;
                continue;
            }
            ArmStepTimer();
            break;
        }
        case LineKind::Assignment:
            SetVariable(parsed.Name, parsed.Value);
            ArmStepTimer();
            break;
        case LineKind::Print: {
            std::string out;
            AppendExpanded(parsed.Value, out);
            PrintText(std::move(out));
            NewLine();
            ArmStepTimer();
            break;
        }
        case LineKind::Jump:
            RunJump(parsed.Value);
            ArmStepTimer();
            break;
        case LineKind::Input: {
            // A copy: the prompt is printed before the name is stored.
            std::string name(parsed.Name);
            InputText.clear();
            BeginInput();
            InputVarName = std::move(name);
            break;
        }
        case LineKind::ClearScreen:
            ClearScreen();
            ArmStepTimer();
            break;
        case LineKind::GameName: {
            const std::string title(parsed.Value);
            Application.Title = title;
            SetCaption(title);
            ArmStepTimer();
            break;
        }
        case LineKind::Banner:
            PrintText(BannerText);
            NewLine();
            break;
        case LineKind::NoCommand:
            break;  // the run rests
        }
        break;
    }
    if (conditionArms) ArmStepTimer();
}

void TForm1::RunJump(std::string_view label)
{
    // The first script line equal to the label ignoring case, as loaded (untrimmed). Script
    // lines never change, so an index of first occurrences gives the same answer as a search.
    IndexLabelsShapedLike(label);
    const std::ptrdiff_t found = labelIndex_.Find(*ScriptLines, label, TextCodePage());
    if (found != -1) LineIndex = static_cast<std::int32_t>(found);
}

namespace {

// Lines that can equal a label ignoring case have its length and its first byte, a-z folded.
std::uint64_t LabelShape(std::string_view text)
{
    unsigned first = text.empty() ? 0x100 : static_cast<unsigned char>(text[0]);
    if (first - 'a' < 26u) first -= 'a' - 'A';
    return static_cast<std::uint64_t>(text.size()) << 9 | first;
}

}  // namespace

void TForm1::IndexLabelsShapedLike(std::string_view label)
{
    // Only the lines shaped like the labels jumped to are indexed, each shape on its first
    // jump, in line order, so that the first of equal lines wins. Scripts with many shapes of
    // label get every line indexed once instead.
    constexpr std::size_t kShapesBeforeIndexingAll = 16;
    if (allLabelsIndexed_) return;
    const std::uint64_t shape = LabelShape(label);
    if (std::find(indexedLabelShapes_.begin(), indexedLabelShapes_.end(), shape) != indexedLabelShapes_.end()) return;
    const ScriptLineList& lines = *ScriptLines;
    if (indexedLabelShapes_.size() < kShapesBeforeIndexingAll) {
        indexedLabelShapes_.push_back(shape);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (LabelShape(lines[i]) == shape) labelIndex_.Add(lines, i, TextCodePage());
        }
        return;
    }
    // Lines of the shapes indexed before are found equal to themselves and not added again.
    labelIndex_.Reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) labelIndex_.Add(lines, i, TextCodePage());
    allLabelsIndexed_ = true;
}

}  // namespace kirune
