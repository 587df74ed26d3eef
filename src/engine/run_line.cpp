// One script line: the command language, told by the first byte of the trimmed line.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "shell/form1.h"
#include "text/text.h"

namespace kirune {

namespace {

// Bytes i ... j of s, 1-based; empty when j < i. A view into s: lines are only read here.
std::string_view Bytes(std::string_view s, TextIndex i, TextIndex j)
{
    return CopyView(s, i, j - i + 1);
}

// Bytes from i to the end of s.
std::string_view BytesFrom(std::string_view s, TextIndex i)
{
    return CopyView(s, i, static_cast<TextIndex>(s.size()));
}

// True when the upper-cased text begins with the keyword, which is in capitals already.
bool UpperStartsWith(std::string_view s, std::string_view keyword)
{
    // TextPos of the keyword in UpperText (s) is 1: the keyword's bytes are all single-byte, and
    // UpperText changes no byte's place, so the prefix compares byte for byte with lead bytes
    // and their trail bytes left alone.
    if (s.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (IsLeadByte(b)) return false;
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        if (b != static_cast<unsigned char>(keyword[i])) return false;
    }
    return true;
}

}  // namespace

void TForm1::RunLine(std::string_view line)
{
    // A condition runs its command as a line of its own and arms the step timer once the
    // command is done. Chains of conditions are followed by this loop rather than by calling
    // RunLine again, so that no line can exhaust the stack; the arming owed by the conditions
    // of the chain happens after the last command, where each of the nested calls would have
    // done it, one right after the other.
    bool conditionArms = false;
    while (true) {
        DisarmStepTimer();
        const std::string_view L = TrimBlanksView(line);

        if (L.empty() || IsLeadByte(static_cast<unsigned char>(L[0])) || L[0] == '#') {
            ArmStepTimer();
            break;
        }

        if (L[0] == '?') {
            const bool inequality = TextPos("<>", L) > 0;
            if (!inequality && TextPos("=", L) == 0) break;  // no operator: no command
            std::string_view name;
            std::string_view rest;
            if (inequality) {
                const TextIndex a = TextPos("<", L);
                name = TrimBlanksView(Bytes(L, 2, a - 1));
                rest = TrimBlanksView(BytesFrom(L, a + 2));
            } else {
                const TextIndex a = TextPos("=", L);
                name = TrimBlanksView(Bytes(L, 2, a - 1));
                rest = TrimBlanksView(BytesFrom(L, a + 1));
            }
            std::string_view operand;
            std::string_view command;
            const TextIndex s = TextPos(" ", rest);
            if (s > 0) {
                operand = TrimBlanksView(Bytes(rest, 1, s - 1));
                command = TrimBlanksView(BytesFrom(rest, s + 1));
            } else {
                command = rest;
            }
            if (name.empty()) name = InputVarName;
            std::string_view value;
            if (!operand.empty() && operand[0] == '"') {
                // The literal comes from the line's first two double quotes, not from the operand.
                const TextIndex q = TextPos("\"", L);
                const std::string_view after = BytesFrom(L, q + 1);
                const TextIndex q2 = TextPos("\"", after);
                value = q2 > 0 ? Bytes(after, 1, q2 - 1) : std::string_view();
            } else {
                value = VariableValue(operand);
            }
            // Both values are read in place: nothing sets a variable between here and the test.
            const bool equal = VariableValue(name) == value;
            if (equal != inequality) {
                conditionArms = true;
                line = command;
                continue;
            }
            ArmStepTimer();
            break;
        }

        switch (L[0]) {
        case '&': {
            const TextIndex e = TextPos("=", L);
            if (e > 0) SetVariable(TrimBlanksView(Bytes(L, 2, e - 1)), TrimBlanksView(BytesFrom(L, e + 1)));
            else SetVariable(std::string_view(), L);
            ArmStepTimer();
            break;
        }
        case '!': {
            std::string out;
            AppendExpanded(BytesFrom(L, 2), out);
            PrintText(std::move(out));
            NewLine();
            ArmStepTimer();
            break;
        }
        case '/':
            RunJump(TrimBlanksView(BytesFrom(L, 2)));
            ArmStepTimer();
            break;
        case '(': {
            const TextIndex c = TextPos(")", L);
            // A copy: the prompt is printed before the name is stored.
            std::string name(c > 0 ? Bytes(L, 2, c - 1) : std::string_view());
            InputText.clear();
            BeginInput();
            InputVarName = std::move(name);
            break;
        }
        case '$': {
            if (UpperText(TrimBlanksView(BytesFrom(L, 2))) == "CLS") {
                ClearScreen();
                ArmStepTimer();
            } else if (UpperStartsWith(L, "$GAMENAME")) {
                const TextIndex q1 = TextPos("\"", L);
                const TextIndex q2 = q1 > 0 ? TextPos("\"", BytesFrom(L, q1 + 1)) : 0;
                const std::string title(q2 > 0 ? Bytes(L, q1 + 1, q1 + q2 - 1) : std::string_view());
                Application.Title = title;
                SetCaption(title);
                ArmStepTimer();
            } else if (UpperStartsWith(L, "$COPYRIGHT")) {
                PrintText(BannerText);
                NewLine();
            }
            break;
        }
        default:
            break;  // no command: the run rests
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
    const std::ptrdiff_t found = labelIndex_.Find(*ScriptLines, label);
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
            if (LabelShape(lines[i]) == shape) labelIndex_.Add(lines, i);
        }
        return;
    }
    // Lines of the shapes indexed before are found equal to themselves and not added again.
    labelIndex_.Reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) labelIndex_.Add(lines, i);
    allLabelsIndexed_ = true;
}

}  // namespace kirune
