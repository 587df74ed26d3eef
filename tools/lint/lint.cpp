// The script checker: one pass that reads every line the way RunLine does, an index of the jump
// labels, the flow of the run from line 1, and the findings built from those.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lint/lint.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/line_grammar.h"
#include "platform/application.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "shell/script_file.h"
#include "text/text.h"
#include "text/utf8_check.h"

namespace kirune {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The checks, in the order their findings are listed on one line.
enum class Check : std::uint8_t { Encoding, FullWidth, DoubleByteText, NoCommand, Unreachable, MissingLabel, LabelRuns, EndlessLoop, ConditionParse, QuotedValue, ReferenceInValue, OnePassChain, GameNameTitle, NeverSet };

const char* CheckName(Check check)
{
    switch (check) {
    case Check::Encoding: return "encoding";
    case Check::FullWidth: return "full-width";
    case Check::DoubleByteText: return "double-byte-text";
    case Check::EndlessLoop: return "endless-loop";
    case Check::GameNameTitle: return "gamename-title";
    case Check::NoCommand: return "no-command";
    case Check::Unreachable: return "unreachable";
    case Check::MissingLabel: return "missing-label";
    case Check::LabelRuns: return "label-runs";
    case Check::ConditionParse: return "condition-parse";
    case Check::QuotedValue: return "quoted-value";
    case Check::ReferenceInValue: return "reference-in-value";
    case Check::OnePassChain: return "one-pass-chain";
    case Check::NeverSet: return "never-set";
    }
    return "";
}

// Scripts are read on the player's code page.
constexpr CodePage kScriptCodePage = CodePage::Japanese932;

// Script text for a message: in double quotes, UTF-8, control characters, quotes and
// backslashes escaped, cut after about 40 bytes.
std::string Show(std::string_view text)
{
    constexpr std::size_t kLimit = 40;
    std::string escaped;
    std::size_t i = 0;
    while (i < text.size() && i < kLimit) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(b, kScriptCodePage) && i + 1 < text.size()) {
            escaped.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (b == '"' || b == '\\') {
            escaped += '\\';
            escaped += static_cast<char>(b);
        } else if (b == '\t') {
            escaped += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            escaped += "\\x";
            escaped += digits[b >> 4];
            escaped += digits[b & 15];
        } else {
            escaped += static_cast<char>(b);
        }
        ++i;
    }
    std::string shown = "\"" + Cp932ToUtf8(escaped);
    if (i < text.size()) shown += "...";
    return shown + "\"";
}

// Where a variable is read.
enum class ReadKind : std::uint8_t { Expansion, ConditionName, Operand };

struct Read {
    std::size_t line;
    std::string name;
    ReadKind kind;
};

struct Label {
    std::string text;           // as the first jump to it wrote it
    std::size_t target = npos;  // the first line equal to it ignoring case
    std::size_t firstJump = 0;  // the first line that jumps to it
};

constexpr std::uint32_t kNoLabel = UINT32_MAX;

struct LineFacts {
    LineKind kind = LineKind::Empty;
    NoCommandForm form = NoCommandForm::Other;
    bool jumpTarget = false;
    std::uint32_t label = kNoLabel;  // the jump of the line, or of its condition's command
};

// A condition line that tests a variable against a literal and ends in an assignment.
struct ConditionLine {
    std::size_t Line = 0;
    std::string_view TestName;   // the first test's variable, when it compares with a literal
    std::string_view TestValue;  // and that literal
    bool Tests = false;
    std::string_view SetName;    // what the last command assigns
    std::string_view SetValue;
    bool Sets = false;
};

struct Pending {
    std::size_t line;  // 0-based
    Check check;
    std::string message;
};

class ScriptLinter {
public:
    ScriptLinter(std::string path, std::string_view bytes) : path_(std::move(path)), bytes_(bytes), lines_(SplitScriptLines(bytes)), facts_(lines_.size()) {}

    std::vector<LintFinding> Run()
    {
        // A file in UTF-8 reads as garbage in every line: the one finding says how to convert it.
        if (CheckEncoding()) return Sorted();
        for (std::size_t i = 0; i < lines_.size(); ++i) ReadLine(i);
        FlushDoubleByteStretch();
        ReportOnePassChains();
        ResolveLabels();
        FollowTheRun();
        ReportEndlessLoops();
        ReportNoCommandLines();
        ReportUnreachableLines();
        ReportJumps();
        ReportUnsetVariables();
        return Sorted();
    }

private:
    std::vector<LintFinding> Sorted()
    {
        // Sorted by line, then check, then the order of reporting; only keys move.
        std::vector<std::pair<std::uint64_t, std::size_t>> order;
        order.reserve(pending_.size());
        for (std::size_t k = 0; k < pending_.size(); ++k) order.emplace_back(static_cast<std::uint64_t>(pending_[k].line) << 4 | static_cast<std::uint64_t>(pending_[k].check), k);
        std::sort(order.begin(), order.end());
        std::vector<LintFinding> findings;
        findings.reserve(pending_.size());
        for (const auto& [key, k] : order) {
            Pending& p = pending_[k];
            findings.push_back(LintFinding{path_, p.line + 1, std::move(p.message), CheckName(p.check)});
        }
        return findings;
    }

    void Report(std::size_t line, Check check, std::string message) { pending_.push_back(Pending{line, check, std::move(message)}); }

    // Each kind of misreading is reported once per line, at its first condition along the chain.
    bool FirstOnLine(const char* kind) { return lineProblems_.insert(kind).second; }

    // True when the file is UTF-8 beyond ASCII, which is then the only finding.
    bool CheckEncoding()
    {
        const std::string_view loaded = bytes_.substr(0, std::min(bytes_.find('\0'), bytes_.size()));
        const std::string convert = "convert it with: " + ConvertCommand(path_);
        if (loaded.starts_with("\xEF\xBB\xBF")) {
            bom_ = true;
            if (IsUtf8BeyondAscii(loaded.substr(3))) {
                Report(0, Check::Encoding, "file starts with a UTF-8 byte-order mark: the player skips the first line and shows the text garbled; save the file as Shift-JIS (CP932) without a byte-order mark; " + convert);
                return true;
            }
            Report(0, Check::Encoding, "file starts with a UTF-8 byte-order mark: the player takes it for a double-byte character and skips the first line; save the file without the byte-order mark");
        } else if (IsUtf8BeyondAscii(loaded)) {
            Report(0, Check::Encoding, "file is UTF-8, not Shift-JIS: the player shows its text garbled; save the file as Shift-JIS (CP932); " + convert);
            return true;
        }
        return false;
    }

    void ReadLine(std::size_t i)
    {
        const std::string_view line = lines_[i];
        LineParser parser(line, kScriptCodePage);
        const ParsedLine parsed = parser.Parse(line);
        facts_[i].kind = parsed.Kind;
        facts_[i].form = FormOfNoCommand(parsed);
        lineProblems_.clear();
        lineReads_.clear();
        lastRead_ = {};
        if (parsed.Kind == LineKind::DoubleByteText && !(i == 0 && bom_)) ReadDoubleByteStart(i, parsed.Trimmed);
        if (parsed.Kind == LineKind::Condition) {
            ReadCondition(i, line, parser, parsed);
        } else {
            ReadCommand(i, parsed);
        }
    }

    // A line that starts with double-byte text: a command written with full-width characters,
    // or text the player passes over without showing it.
    void ReadDoubleByteStart(std::size_t i, std::string_view L)
    {
        static constexpr std::pair<std::string_view, char> kFullWidth[] = {
            {"\x81\x49", '!'}, {"\x81\x95", '&'}, {"\x81\x48", '?'}, {"\x81\x69", '('}, {"\x81\x5E", '/'}, {"\x81\x90", '$'}, {"\x81\x94", '#'}};
        constexpr std::string_view kFullWidthSpace = "\x81\x40";
        std::size_t p = 0;
        bool spaced = false;
        while (p < L.size()) {
            if (L.substr(p).starts_with(kFullWidthSpace)) {
                spaced = true;
                p += 2;
            } else if (static_cast<unsigned char>(L[p]) < 33) {
                ++p;
            } else {
                break;
            }
        }
        const std::string_view rest = L.substr(p);
        const std::string space = spaced ? "remove the full-width space in front" : "";
        for (const auto& [form, half] : kFullWidth) {
            if (!rest.starts_with(form)) continue;
            Report(i, Check::FullWidth, "line starts with " + std::string(spaced ? "a full-width space and " : "") + "the full-width \"" + Cp932ToUtf8(std::string(form)) +
                                            "\": the player takes it for double-byte text and skips the line; write the half-width \"" + std::string(1, half) + "\"" + (spaced ? " and " + space : std::string()));
            return;
        }
        if (spaced && !rest.empty() && std::string_view("!&?(/$#").find(rest[0]) != npos) {
            Report(i, Check::FullWidth, "line starts with a full-width space before \"" + std::string(1, rest[0]) + "\": the player takes it for double-byte text and skips the line; " + space);
            return;
        }
        // Stretches of such lines are reported once, at their first line.
        if (i > 0 && doubleByteStretch_.second == i) {
            doubleByteStretch_.second = i + 1;
            return;
        }
        FlushDoubleByteStretch();
        doubleByteStretch_ = {i, i + 1};
    }

    void FlushDoubleByteStretch()
    {
        const auto [first, end] = doubleByteStretch_;
        if (first == end) return;
        const std::string what = end - first == 1 ? "line starts with double-byte text: the player passes over it without showing it"
                                                  : "lines " + std::to_string(first + 1) + "-" + std::to_string(end) + " start with double-byte text: the player passes over them without showing them";
        Report(first, Check::DoubleByteText, what + "; to show text, start the line with \"!\"; for a note, start it with \"#\" (or leave this check out with --no-check double-byte-text)");
        doubleByteStretch_ = {0, 0};
    }

    // What a line or a condition's command sets, reads and jumps to.
    void ReadCommand(std::size_t i, const ParsedLine& parsed)
    {
        switch (parsed.Kind) {
        case LineKind::Print: ReadExpansions(i, parsed.Value); break;
        case LineKind::Assignment: ReadAssignment(i, parsed); break;
        case LineKind::Jump: facts_[i].label = LabelOf(parsed.Value, i); break;
        case LineKind::GameName: {
            if (parsed.Delimited) break;
            // What is written behind the keyword, and whether it holds a double quote at all.
            const std::string_view written = TrimBlanksView(parsed.Trimmed.substr(9));
            const bool quoted = TextPos("\"", written, kScriptCodePage) > 0;
            Report(i, Check::GameNameTitle, written.empty() || quoted ? "\"$GAMENAME\" without a title in double quotes sets an empty title; write the title in double quotes: $GAMENAME \"My Story\""
                                                                      : "the title " + Show(written) + " is not in double quotes, so the title becomes empty; write $GAMENAME \"" + Cp932ToUtf8(std::string(written)) + "\"");
            break;
        }
        case LineKind::Input: SetVariable(parsed.Name); break;
        default: break;
        }
    }

    void ReadAssignment(std::size_t i, const ParsedLine& parsed)
    {
        // "&abc" stores the whole line in the variable named "".
        SetVariable(parsed.Name);
        if (!parsed.Delimited) return;
        const std::string_view value = parsed.Value;
        if (!value.empty() && value[0] == '"') {
            Report(i, Check::QuotedValue, "value in double quotes: the quotes are stored as part of the value, so a test like ?name=\"text\" does not match it; write the value without quotes");
        }
        // "&" stores its value as written: a %name% in it stays those very bytes. The first one
        // is named, read as a print would read it ("%%" is no reference).
        std::string_view remaining = value;
        while (!remaining.empty()) {
            const TextIndex p1 = TextPos("%", remaining, kScriptCodePage);
            if (p1 == 0) break;
            const std::string_view after = remaining.substr(static_cast<std::size_t>(p1));
            const TextIndex p2 = TextPos("%", after, kScriptCodePage);
            if (p2 == 0) break;
            if (p2 == 1) {
                remaining = after.substr(1);
                continue;
            }
            {
                const std::string_view reference = remaining.substr(static_cast<std::size_t>(p1) - 1, static_cast<std::size_t>(p2) + 1);
                const std::string_view name = after.substr(0, static_cast<std::size_t>(p2) - 1);
                const std::string target = Cp932ToUtf8(std::string(parsed.Name));
                Report(i, Check::ReferenceInValue, "the value holds " + Show(reference) + ", which \"&\" stores as it is written, not the value of " + Show(name) +
                                                       ": only a print (\"!\") expands %name%; print " + Cp932ToUtf8(std::string(reference)) +
                                                       " itself where it is needed, or set " + (target.empty() ? std::string("the variable") : target) + " with a condition for each value it can have, such as ?" +
                                                       Cp932ToUtf8(std::string(name)) + "=\"tea\" &" + target + "=tea");
                break;
            }
        }

    }

    // The %name% references of a print, read as ExpandVariables reads them.
    void ReadExpansions(std::size_t i, std::string_view remaining)
    {
        while (!remaining.empty()) {
            const TextIndex p = TextPos("%", remaining, kScriptCodePage);
            if (p == 0) break;
            const std::string_view after = remaining.substr(static_cast<std::size_t>(p));
            const TextIndex p2 = TextPos("%", after, kScriptCodePage);
            if (p2 == 0) break;
            if (p2 > 1) ReadVariable(i, after.substr(0, static_cast<std::size_t>(p2) - 1), ReadKind::Expansion);
            remaining = after.substr(static_cast<std::size_t>(p2) == 1 ? 1 : static_cast<std::size_t>(p2));
        }
    }

    void ReadCondition(std::size_t i, std::string_view line, LineParser& parser, ParsedLine parsed)
    {
        bool commandMisread = false;
        ConditionLine step;
        step.Line = i;
        const ConditionParts& first = parsed.Condition;
        if (!first.Inequality && first.Literal && first.Quote2 != npos) {
            step.TestName = first.Name;
            step.TestValue = first.LiteralText;
            step.Tests = true;
        }
        while (parsed.Kind == LineKind::Condition) {
            commandMisread |= CheckCondition(i, line, parsed.Condition);
            parsed = parser.Parse(parsed.Condition.Command);
        }
        if (parsed.Kind == LineKind::Assignment && parsed.Delimited && !commandMisread) {
            step.SetName = parsed.Name;
            step.SetValue = parsed.Value;
            step.Sets = true;
        }
        if (step.Tests && step.Sets && !commandMisread) conditionLines_.push_back(step);
        if (parsed.Kind == LineKind::NoCommand) {
            if (!commandMisread) {
                Report(i, Check::NoCommand, "the condition's command " + Show(parsed.Trimmed) + " is no command: it does nothing even when the test holds; fix its first character (\"!\" prints)");
            }
            return;
        }
        ReadCommand(i, parsed);
    }

    // The condition-parse findings of one condition and what it reads; true when the command
    // the engine runs is not the one the line seems to give.
    bool CheckCondition(std::size_t i, std::string_view line, const ConditionParts& step)
    {
        bool nameMisread = false;
        bool operandMisread = false;
        bool commandMisread = false;
        const std::string op = step.Inequality ? "<>" : "=";
        if (step.Inequality && step.FirstEqual != npos && step.FirstEqual < step.FirstLtGt) {
            if (FirstOnLine("ltgt-after-equal")) Report(i, Check::ConditionParse, "\"<>\" after the first \"=\" makes the whole line one \"<>\" test, of the variable " + Show(step.Name) + "; keep \"<>\" out of the command of a \"=\" condition");
            nameMisread = operandMisread = commandMisread = true;
        } else if (step.Inequality && step.Operator != step.FirstLtGt) {
            if (FirstOnLine("lt-before-ltgt")) Report(i, Check::ConditionParse, "the name ends at the first \"<\", before the \"<>\": it is " + Show(step.Name) + " and the operand is " + Show(step.Operand) + "; keep \"<\" out of names");
            nameMisread = operandMisread = commandMisread = true;
        } else if (!step.Inequality && !step.Name.empty() && (step.Name.back() == '<' || step.Name.back() == '>' || step.Name.back() == '!')) {
            if (FirstOnLine("no-such-operator")) Report(i, Check::ConditionParse, "there is no \"" + std::string(1, step.Name.back()) + "=\" test: this tests whether the variable " + Show(step.Name) + " equals the operand; only \"=\" and \"<>\" compare");
            nameMisread = true;
        } else if (!step.Inequality && !step.Rest.empty() && step.Rest[0] == '=') {
            if (FirstOnLine("double-equal")) {
                const std::string_view operand = step.Split ? step.Operand : std::string_view();
                Report(i, Check::ConditionParse, "there is no \"==\" test: the operand is read as " + Show(operand) +
                                                     ", which begins with no double quote and so is the name of a variable, not a text; never set, that variable holds the empty text, so the test holds when " +
                                                     (step.Name.empty() ? std::string("the latest input") : Show(step.Name)) + " is empty, as after an empty answer; write one \"=\"");
            }
            operandMisread = true;
        }
        if (step.Name.empty() && !nameMisread) {
            if (FirstOnLine("empty-name")) Report(i, Check::ConditionParse, "empty name: the test reads the variable of the latest input, whichever line that was; write the variable's name before the \"" + op + "\"");
        }
        if (!commandMisread && !step.Split && !step.Rest.empty()) {
            if (FirstOnLine("no-blank")) Report(i, Check::ConditionParse, "no blank after the operand: " + Show(step.Rest) + " is read as the command and the operand as empty (the variable named \"\"); put one blank between the operand and the command");
            commandMisread = true;
        } else if (!commandMisread && step.Literal) {
            const std::size_t operandStart = static_cast<std::size_t>(step.Operand.data() - line.data());
            const std::size_t operandEnd = operandStart + step.Operand.size();
            if (step.Quote1 != operandStart) {
                if (FirstOnLine("quote-before-operand")) Report(i, Check::ConditionParse, "a double quote before the operand: the literal is read from the line's first two double quotes, so the test compares with " + Show(step.LiteralText) + "; keep double quotes out of names");
                nameMisread = true;
            } else if (step.Quote2 == npos) {
                if (FirstOnLine("unclosed-literal")) Report(i, Check::ConditionParse, "the literal has no closing double quote: the test compares with the empty text; close the literal");
            } else if (step.Quote2 >= operandEnd) {
                if (FirstOnLine("blank-in-literal")) Report(i, Check::ConditionParse, "blank inside the literal: the line is split at the blank and " + Show(step.Command) + " is read as the command; a literal cannot hold blanks: compare with a variable that holds the text, in two lines: &wanted=" +
                                                                                             Cp932ToUtf8(std::string(step.LiteralText)) + " first, then ?" + Cp932ToUtf8(std::string(step.Name)) + (step.Inequality ? "<>" : "=") + "wanted " +
                                                                                             Cp932ToUtf8(std::string(TrimBlanksView(line.substr(step.Quote2 + 1)))));
                commandMisread = true;
            } else if (step.Quote2 + 1 != operandEnd) {
                // Text glued to the literal that looks like a command is no command: the engine
                // runs what follows the next blank instead.
                const std::string_view glued = line.substr(step.Quote2 + 1, operandEnd - step.Quote2 - 1);
                if (std::string_view("!&?/($#").find(glued[0]) != npos) {
                    if (FirstOnLine("text-after-literal")) Report(i, Check::ConditionParse, "no blank after the literal: " + Show(glued) + " is ignored with the operand, and " + Show(step.Command) + " is read as the command; put one blank between the closing quote and the command");
                    commandMisread = true;
                } else if (FirstOnLine("text-after-literal")) {
                    Report(i, Check::ConditionParse, "text after the literal's closing quote is ignored: the test compares with " + Show(step.LiteralText) + "; put one blank after the closing quote");
                }
            }
        }
        if (!nameMisread && !step.Name.empty()) ReadVariable(i, step.Name, ReadKind::ConditionName);
        if (!operandMisread && !step.Literal && !step.Operand.empty()) ReadVariable(i, step.Operand, ReadKind::Operand);
        return commandMisread;
    }

    void SetVariable(std::string_view name)
    {
        std::string folded = FoldCase(name, kScriptCodePage);
        if (!setNames_.insert(folded).second) return;
        setNamesTrimmed_.emplace(FoldCase(TrimBlanksView(name), kScriptCodePage), std::string(name));
    }

    void ReadVariable(std::size_t i, std::string_view name, ReadKind kind)
    {
        // A chain of conditions tends to read the same names over and over.
        std::string_view& last = lastRead_[static_cast<std::size_t>(kind)];
        if (last.data() != nullptr && last == name) return;
        last = name;
        std::string folded = FoldCase(name, kScriptCodePage);
        folded += static_cast<char>('0' + static_cast<int>(kind));  // once per line and kind of read
        if (!lineReads_.insert(folded).second) return;
        reads_.push_back(Read{i, std::string(name), kind});
    }

    std::uint32_t LabelOf(std::string_view label, std::size_t i)
    {
        auto [at, added] = labelIds_.emplace(FoldCase(label, kScriptCodePage), static_cast<std::uint32_t>(labels_.size()));
        if (added) labels_.push_back(Label{std::string(label), npos, i});
        return at->second;
    }

    // The first line equal to each label ignoring case, as the engine finds it: lines as
    // loaded, untrimmed. Only lines as long as some label are folded.
    void ResolveLabels()
    {
        if (labels_.empty()) return;
        std::unordered_set<std::size_t> lengths;
        for (const auto& [key, id] : labelIds_) lengths.insert(key.size());
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (!lengths.contains(lines_[i].size())) continue;
            const auto found = labelIds_.find(FoldCase(lines_[i], kScriptCodePage));
            if (found != labelIds_.end() && labels_[found->second].target == npos) labels_[found->second].target = i;
        }
        for (const Label& label : labels_) {
            if (label.target != npos) facts_[label.target].jumpTarget = true;
        }
    }

    std::size_t TargetOf(std::size_t i) const
    {
        return facts_[i].label == kNoLabel ? npos : labels_[facts_[i].label].target;
    }

    // Which lines a run from line 1 can reach, whatever the tests decide.
    void FollowTheRun()
    {
        reached_.assign(lines_.size(), false);
        if (lines_.empty()) return;
        std::vector<std::size_t> todo{0};
        reached_[0] = true;
        auto visit = [&](std::size_t next) {
            if (next < lines_.size() && !reached_[next]) {
                reached_[next] = true;
                todo.push_back(next);
            }
        };
        while (!todo.empty()) {
            const std::size_t i = todo.back();
            todo.pop_back();
            const LineKind kind = facts_[i].kind;
            const std::size_t target = TargetOf(i);
            if (kind == LineKind::NoCommand || kind == LineKind::Banner) continue;
            if (kind == LineKind::Jump && target != npos) {
                visit(target + 1);
                continue;
            }
            visit(i + 1);
            if (kind == LineKind::Condition && target != npos) visit(target + 1);
        }
    }

    // Loops that nothing can leave: from every line of them, every way on returns to them,
    // with no input on the way, no line that ends the run and no way past the last line. The
    // lines that can reach a way out are found backwards from the ways out; every other reached
    // line is caught, and is reported where it jumps back.
    void ReportEndlessLoops()
    {
        const std::size_t count = lines_.size();
        // Predecessors, flat: each line has at most two ways on.
        std::vector<std::uint32_t> start(count + 1, 0);
        for (std::size_t i = 0; i < count; ++i) {
            if (!reached_[i]) continue;
            const Successors next = SuccessorsOf(i);
            for (std::size_t k = 0; k < next.size; ++k) {
                if (next.line[k] < count) ++start[next.line[k] + 1];
            }
        }
        for (std::size_t i = 0; i < count; ++i) start[i + 1] += start[i];
        std::vector<std::uint32_t> before(start[count]);
        std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
        std::vector<bool> leaves(count, false);
        std::vector<std::size_t> todo;
        for (std::size_t i = 0; i < count; ++i) {
            if (!reached_[i]) continue;
            const LineKind kind = facts_[i].kind;
            bool out = kind == LineKind::NoCommand || kind == LineKind::Banner || kind == LineKind::Input;
            const Successors next = SuccessorsOf(i);
            for (std::size_t k = 0; k < next.size; ++k) {
                if (next.line[k] >= count) out = true;
                else before[filled[next.line[k]]++] = static_cast<std::uint32_t>(i);
            }
            if (out) {
                leaves[i] = true;
                todo.push_back(i);
            }
        }
        while (!todo.empty()) {
            const std::size_t i = todo.back();
            todo.pop_back();
            for (std::uint32_t k = start[i]; k < start[i + 1]; ++k) {
                if (!leaves[before[k]]) {
                    leaves[before[k]] = true;
                    todo.push_back(before[k]);
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!reached_[i] || leaves[i]) continue;
            const Successors next = SuccessorsOf(i);
            for (std::size_t k = 0; k < next.size; ++k) {
                if (next.line[k] > i) continue;
                Report(i, Check::EndlessLoop, "endless loop: the run goes back to line " + std::to_string(next.line[k] + 1) +
                                                  " from here and comes round again and again, with no input, no end and no way out on the way, so the player stays busy for good; add an input, a condition that leads out, or an end");
                break;
            }
        }
    }

    // The lines a reached line can go on with, as FollowTheRun follows them; a number at or past
    // the end stands for the end of the script.
    struct Successors {
        std::size_t line[2] = {0, 0};
        std::size_t size = 0;
    };
    Successors SuccessorsOf(std::size_t i) const
    {
        const LineKind kind = facts_[i].kind;
        if (kind == LineKind::NoCommand || kind == LineKind::Banner) return {};
        const std::size_t target = TargetOf(i);
        if (kind == LineKind::Jump && target != npos) return {{target + 1, 0}, 1};
        if (kind == LineKind::Condition && target != npos) return {{i + 1, target + 1}, 2};
        return {{i + 1, 0}, 1};
    }

    // Conditions in a row that each set their variable to the value the next one tests: when
    // the first test holds, every step runs in the same pass, since each line sees what the
    // line before it set. A counter that is meant to move one step a pass tests its values from
    // the last to the first.
    void ReportOnePassChains()
    {
        std::size_t k = 0;
        while (k < conditionLines_.size()) {
            std::size_t end = k + 1;
            while (end < conditionLines_.size() && FollowsInOrder(conditionLines_[end - 1].Line, conditionLines_[end].Line) && Feeds(conditionLines_[end - 1], conditionLines_[end])) ++end;
            if (end - k >= 2) ReportOnePassChain(k, end);
            k = end;
        }
    }

    // True when the run goes on from line a to line b in order, with nothing but skipped lines
    // between them.
    bool FollowsInOrder(std::size_t a, std::size_t b) const
    {
        if (b <= a) return false;
        for (std::size_t between = a + 1; between < b; ++between) {
            if (!IsSkipped(facts_[between].kind)) return false;
        }
        return true;
    }

    static bool Feeds(const ConditionLine& before, const ConditionLine& after)
    {
        return FoldCase(before.SetName, kScriptCodePage) == FoldCase(after.TestName, kScriptCodePage) && FoldCase(after.SetName, kScriptCodePage) == FoldCase(after.TestName, kScriptCodePage) && before.SetValue == after.TestValue;
    }

    void ReportOnePassChain(std::size_t k, std::size_t end)
    {
        const ConditionLine& head = conditionLines_[k];
        const ConditionLine& tail = conditionLines_[end - 1];
        const std::string variable = Show(head.TestName);
        std::string reversed;
        constexpr std::size_t kShown = 3;
        for (std::size_t shown = 0; shown < end - k && shown < kShown; ++shown) {
            if (shown > 0) reversed += ", then ";
            reversed += Cp932ToUtf8(std::string(TrimBlanksView(lines_[conditionLines_[end - 1 - shown].Line])));
        }
        if (end - k > kShown) reversed += ", ...";
        Report(head.Line, Check::OnePassChain, "lines " + std::to_string(head.Line + 1) + "-" + std::to_string(tail.Line + 1) + " each set " + variable +
                                                   " to the value the next one tests, so when the test of line " + std::to_string(head.Line + 1) +
                                                   " holds, all of them run in the same pass and " + variable + " ends at " + Show(tail.SetValue) +
                                                   "; to move one step a pass, write them the other way round, the last step first: " + reversed);
    }

    void ReportNoCommandLines()
    {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const LineFacts& facts = facts_[i];
            if (facts.kind != LineKind::NoCommand) continue;
            if (facts.jumpTarget) {
                Report(i, Check::NoCommand, reached_[i] ? "label line is no command: a run that reaches it in order ends here silently; write the label as a comment \"#name\" and jump with \"/#name\""
                                                         : "label line is no command: jumps go on behind it, but if a later edit lets the run reach it in order, the run ends here silently; write the label as a comment \"#name\" and jump with \"/#name\"");
                continue;
            }
            std::string what;
            std::string fix;
            switch (facts.form) {
            case NoCommandForm::ConditionWithoutOperator:
                what = "condition with neither \"=\" nor \"<>\" is no command";
                fix = "compare with \"=\" or \"<>\"";
                break;
            case NoCommandForm::UnknownDollar:
                what = "\"$\" line matches no command";
                fix = "write \"$CLS\" alone, \"$GAMENAME\" or \"$COPYRIGHT\" right after the \"$\", or start the line with \"#\" to make it a comment";
                break;
            case NoCommandForm::HalfWidthKana:
                what = "line starting with a half-width katakana is no command";
                fix = "start it with \"!\" to print it or with \"#\" to make it a comment";
                break;
            case NoCommandForm::Other:
                what = "line is no command";
                fix = "start it with \"#\" to make it a comment, or with \"!\" to print it";
                break;
            }
            const char* when = reached_[i] ? ": reaching it ends the run silently; " : ": no run reaches it now, but reaching it would end the run silently; ";
            Report(i, Check::NoCommand, what + when + fix);
        }
    }

    // Each stretch of lines no run reaches is reported once, at its first command that is not a
    // jump's label: comments, labels and lines that are no command (reported on their own)
    // need no mention.
    void ReportUnreachableLines()
    {
        std::size_t i = 0;
        while (i < lines_.size()) {
            if (reached_[i]) {
                ++i;
                continue;
            }
            const std::size_t begin = i;
            std::size_t first = npos;
            std::size_t last = npos;
            for (; i < lines_.size() && !reached_[i]; ++i) {
                if (IsSkipped(facts_[i].kind)) continue;
                last = i;
                if (first == npos && IsCommand(facts_[i].kind) && !facts_[i].jumpTarget) first = i;
            }
            if (first == npos) continue;
            // Line 1 is always reached, so the stretch has a line before it, and that line is
            // reached but does not go on to the next.
            const std::size_t before = begin - 1;
            std::string why;
            if (facts_[before].kind == LineKind::Banner) {
                why = "the run ends at the \"$COPYRIGHT\" on line " + std::to_string(before + 1);
            } else if (facts_[before].kind == LineKind::Jump) {
                why = "line " + std::to_string(before + 1) + " always jumps away";
            } else {
                why = "the run ends at line " + std::to_string(before + 1) + ", which is no command";
            }
            const std::string lines = first == last ? "line never runs" : "lines " + std::to_string(first + 1) + "-" + std::to_string(last + 1) + " never run";
            Report(first, Check::Unreachable, lines + ": " + why + ", and no jump leads here; remove " + (first == last ? "it" : "them") + ", or put a label \"#name\" above and jump to it");
        }
    }

    void ReportJumps()
    {
        // A label that matches no line may match one once blanks are trimmed from the line.
        std::unordered_map<std::string, std::size_t> trimmedMatch;
        std::unordered_set<std::size_t> lengths;
        for (const Label& label : labels_) {
            if (label.target == npos && !label.text.empty()) {
                trimmedMatch.emplace(FoldCase(label.text, kScriptCodePage), npos);
                lengths.insert(label.text.size());
            }
        }
        if (!trimmedMatch.empty()) {
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                const std::string_view trimmed = TrimBlanksView(lines_[i]);
                if (trimmed.size() == lines_[i].size() || !lengths.contains(trimmed.size())) continue;
                const auto found = trimmedMatch.find(FoldCase(trimmed, kScriptCodePage));
                if (found != trimmedMatch.end() && found->second == npos) found->second = i;
            }
        }

        std::vector<bool> labelReported(labels_.size(), false);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (facts_[i].label == kNoLabel) continue;
            const Label& label = labels_[facts_[i].label];
            if (label.text.empty()) {
                Report(i, Check::LabelRuns, label.target != npos ? "jump with an empty label: it goes on behind the first empty line, line " + std::to_string(label.target + 1) + "; name a label \"#name\" and jump with \"/#name\""
                                                                 : "jump with an empty label: the script has no empty line, so the run goes on with the next line; name a label \"#name\" and jump with \"/#name\"");
            } else if (label.target == npos) {
                const std::size_t near = trimmedMatch.at(FoldCase(label.text, kScriptCodePage));
                if (near != npos) {
                    Report(i, Check::MissingLabel, "no line is exactly " + Show(label.text) + ": line " + std::to_string(near + 1) + " has blanks around it, so the jump does nothing and the run goes on with the next line; remove those blanks");
                } else if (const std::size_t closest = ClosestLabel(label.text); closest != npos) {
                    Report(i, Check::MissingLabel, "no line is " + Show(label.text) + " (letter case aside): the jump does nothing and the run goes on with the next line; did you mean " +
                                                       Show(lines_[closest]) + ", line " + std::to_string(closest + 1) + "? Otherwise add the label line or fix the jump");
                } else {
                    Report(i, Check::MissingLabel, "no line is " + Show(label.text) + " (letter case aside): the jump does nothing and the run goes on with the next line; add the label line or fix the jump");
                }
            } else if (IsCommand(facts_[label.target].kind) && !labelReported[facts_[i].label]) {
                labelReported[facts_[i].label] = true;
                Report(label.target, Check::LabelRuns, "label of the jump on line " + std::to_string(label.firstJump + 1) + " is also a command: a run that reaches it in order runs it; write the label as a comment \"#name\" and jump with \"/#name\"");
            }
        }
    }

    // The line a mistyped label most likely means: one that reads as a label (a comment, a line
    // that is no command, or another jump's target), with no blanks around it, one or two edits
    // (insert, delete, replace) away from the label with letter case aside; the first of the
    // nearest. npos when none is. Two texts that far apart become equal when at most two bytes
    // are deleted from each, so the candidates are indexed by those shortened forms, and only
    // the few that share one with the label are measured.
    std::size_t ClosestLabel(std::string_view label)
    {
        const std::string wanted = FoldCase(label, kScriptCodePage);
        if (wanted.size() > kLongestSuggested) return npos;
        if (!labelIndexMade_) IndexLabelCandidates();
        std::size_t best = npos;
        std::size_t bestDistance = 3;
        ++labelQuery_;
        for (const std::string& key : Shortened(wanted)) {
            const auto found = labelIndex_.find(key);
            if (found == labelIndex_.end()) continue;
            for (const std::uint32_t i : found->second) {
                // A line shares several shortened forms with a near label: it is measured once.
                if (labelMeasured_[i] == labelQuery_) continue;
                labelMeasured_[i] = labelQuery_;
                const std::size_t distance = EditDistance(wanted, FoldCase(lines_[i], kScriptCodePage));
                if (distance >= 1 && (distance < bestDistance || (distance == bestDistance && i < best))) {
                    best = i;
                    bestDistance = distance;
                }
            }
        }
        return best;
    }

    static constexpr std::size_t kLongestSuggested = 40;

    void IndexLabelCandidates()
    {
        labelIndexMade_ = true;
        labelMeasured_.assign(lines_.size(), 0);
        // Only lines about as long as some missing label can be near one.
        std::unordered_set<std::size_t> lengths;
        for (const Label& label : labels_) {
            if (label.target != npos || label.text.size() > kLongestSuggested) continue;
            for (std::size_t length = label.text.size() >= 2 ? label.text.size() - 2 : 0; length <= label.text.size() + 2; ++length) lengths.insert(length);
        }
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view line = lines_[i];
            if (line.empty() || !lengths.contains(line.size())) continue;
            const LineKind kind = facts_[i].kind;
            if (kind != LineKind::Comment && kind != LineKind::NoCommand && !facts_[i].jumpTarget) continue;
            if (TrimBlanksView(line).size() != line.size()) continue;
            for (const std::string& key : Shortened(FoldCase(line, kScriptCodePage))) {
                std::vector<std::uint32_t>& entries = labelIndex_[key];
                if (entries.empty() || entries.back() != i) entries.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    // The text with no byte, one byte or two bytes deleted, each form once.
    static std::vector<std::string> Shortened(const std::string& text)
    {
        std::vector<std::string> forms{text};
        for (std::size_t a = 0; a < text.size(); ++a) {
            std::string one = text;
            one.erase(a, 1);
            if (a > 0 && text[a] == text[a - 1]) continue;  // the same form as the byte before gave
            forms.push_back(one);
            for (std::size_t b = a; b < one.size(); ++b) {
                if (b > a && one[b] == one[b - 1]) continue;
                std::string two = one;
                two.erase(b, 1);
                forms.push_back(std::move(two));
            }
        }
        std::sort(forms.begin(), forms.end());
        forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
        return forms;
    }

    // Inserts, deletes and replacements that turn a into b.
    static std::size_t EditDistance(std::string_view a, std::string_view b)
    {
        std::vector<std::size_t> row(b.size() + 1);
        for (std::size_t y = 0; y <= b.size(); ++y) row[y] = y;
        for (std::size_t x = 1; x <= a.size(); ++x) {
            std::size_t diagonal = row[0];
            row[0] = x;
            for (std::size_t y = 1; y <= b.size(); ++y) {
                const std::size_t above = row[y];
                row[y] = std::min({above + 1, row[y - 1] + 1, diagonal + (a[x - 1] == b[y - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        return row[b.size()];
    }

    void ReportUnsetVariables()
    {
        for (const Read& read : reads_) {
            if (setNames_.contains(FoldCase(read.name, kScriptCodePage))) continue;
            std::string message;
            switch (read.kind) {
            case ReadKind::Expansion:
                message = "variable " + Show(read.name) + " is never set, so its reference prints nothing; set it with \"&\" or \"(...)\" first, or check the spelling";
                // A name with blanks or punctuation is more likely text between two "%" signs.
                if (std::any_of(read.name.begin(), read.name.end(), [](char c) { return c == ' ' || (std::ispunct(static_cast<unsigned char>(c)) && c != '_'); })) {
                    message += "; a lone \"%\" starts a variable's name: to print \"%\", write \"%%\"";
                }
                break;
            case ReadKind::ConditionName:
                message = "variable " + Show(read.name) + " is never set, so the test reads the empty text; set it with \"&\" or \"(...)\" first, or check the spelling";
                break;
            case ReadKind::Operand:
                message = "operand " + Show(read.name) + " names a variable, which is never set (the empty text); to compare with the text itself, put it in double quotes";
                break;
            }
            const auto near = setNamesTrimmed_.find(FoldCase(TrimBlanksView(read.name), kScriptCodePage));
            if (near != setNamesTrimmed_.end()) message += "; blanks count in names, and " + Show(near->second) + " is set";
            Report(read.line, Check::NeverSet, std::move(message));
        }
    }

    std::string path_;
    std::string_view bytes_;
    ScriptLineList lines_;
    std::vector<LineFacts> facts_;
    std::vector<bool> reached_;
    std::vector<Label> labels_;
    std::unordered_map<std::string, std::uint32_t> labelIds_;  // folded label -> index into labels_
    std::unordered_set<std::string> setNames_;                   // folded
    std::unordered_map<std::string, std::string> setNamesTrimmed_;  // folded and trimmed -> as set
    std::vector<Read> reads_;
    std::unordered_set<std::string_view> lineProblems_;
    std::unordered_set<std::string> lineReads_;
    std::array<std::string_view, 3> lastRead_{};  // the latest read of each kind on this line
    std::vector<Pending> pending_;
    std::vector<ConditionLine> conditionLines_;  // in line order
    std::unordered_map<std::string, std::vector<std::uint32_t>> labelIndex_;  // shortened form -> lines
    bool labelIndexMade_ = false;
    std::vector<std::uint32_t> labelMeasured_;  // the query that last measured each line
    std::uint32_t labelQuery_ = 0;
    bool bom_ = false;
    std::pair<std::size_t, std::size_t> doubleByteStretch_{0, 0};  // first line and end of a stretch not yet reported
};

// Why a path that FileExists turned down cannot be checked, in the words of every mode.
std::string MissingReason(const std::string& path)
{
    return OpenProblem(path).value_or("not a file");
}

// Why a file could not be read, as the system tells it.
std::string ReadFailureReason(const std::string& path)
{
    return OpenProblem(path).value_or("it opens, but reading it failed");
}

}  // namespace

std::vector<LintFinding> LintScript(const std::string& path, std::string_view bytes)
{
    return ScriptLinter(path, bytes).Run();
}

bool IsCheckName(std::string_view name)
{
    for (int check = 0; check <= static_cast<int>(Check::NeverSet); ++check) {
        if (name == CheckName(static_cast<Check>(check))) return true;
    }
    return false;
}

int RunLint(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err, const std::vector<std::string>& leftOut)
{
    if (paths.empty()) {
        err << "kirune-run: --lint needs at least one script\n";
        return 2;
    }
    bool failed = false;
    std::vector<LintFinding> findings;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        if (!seen.insert(path).second) continue;
        if (!FileExists(path)) {
            err << "kirune-run: cannot read '" << path << "': " << MissingReason(path) << "\n";
            failed = true;
            continue;
        }
        std::string bytes;
        try {
            bytes = ReadWholeFile(path);
        } catch (const EFOpenError&) {
            err << "kirune-run: cannot read '" << path << "': " << ReadFailureReason(path) << "\n";
            failed = true;
            continue;
        }
        std::vector<LintFinding> found = LintScript(path, bytes);
        std::erase_if(found, [&](const LintFinding& finding) { return std::find(leftOut.begin(), leftOut.end(), finding.Check) != leftOut.end(); });
        findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // Each file's findings are in line order already.
    std::stable_sort(findings.begin(), findings.end(), [](const LintFinding& a, const LintFinding& b) { return a.Path < b.Path; });
    for (const LintFinding& finding : findings) {
        out << finding.Path << ':' << finding.Line << ": warning: " << finding.Message << " [" << finding.Check << "]\n";
    }
    if (failed) return 2;
    return findings.empty() ? 0 : 1;
}

}  // namespace kirune
