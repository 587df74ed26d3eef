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

namespace kirune {

namespace {

// One "none" value shared by text offsets, line numbers and label targets; it equals the
// string_view search's "not found", so results of find and of the condition parts can be compared
// with it directly.
constexpr std::size_t npos = std::string_view::npos;

// The checks, in the order their findings are listed on one line.
enum class Check : std::uint8_t { Encoding, FullWidth, DoubleByteText, NoCommand, Unreachable, MissingLabel, LabelRuns, EndlessLoop, ConditionParse, QuotedValue, GameNameTitle, NeverSet };

// The name printed in brackets after each finding, and the one matched by IsCheckName and by the
// left-out list; the switch lists every enumerator, so the empty result after it is reached only
// for a value cast from outside the enum.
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
    case Check::NeverSet: return "never-set";
    }
    return "";
}

// Why a line is no command, for the message.
enum class NoCommandForm : std::uint8_t { Other, HalfWidthKana, ConditionWithoutOperator, UnknownDollar };

// The form of a trimmed line that the grammar finds no command.
NoCommandForm NoCommandFormOf(std::string_view L)
{
    // The form rests on the first byte alone; an empty line has none, so it counts as Other.
    if (L.empty()) return NoCommandForm::Other;
    const auto b = static_cast<unsigned char>(L[0]);
    if (b == '?') return NoCommandForm::ConditionWithoutOperator;
    if (b == '$') return NoCommandForm::UnknownDollar;
    // In the CP932 code page, the single bytes 0xA1 through 0xDF are half-width katakana, so a
    // line starting with one gets the print-or-comment advice.
    return b >= 0xA1 && b <= 0xDF ? NoCommandForm::HalfWidthKana : NoCommandForm::Other;
}

// Scripts are read on the player's code page.
constexpr CodePage kScriptCodePage = CodePage::Japanese932;

// Script text for a message: in double quotes, UTF-8, control characters, quotes and
// backslashes escaped, cut after about 40 bytes.
std::string Show(std::string_view text)
{
    // The limit is tested only at the start of each character, so a double-byte character that
    // begins at byte 39 is copied whole and the cut text can run to 41 bytes.
    constexpr std::size_t kLimit = 40;
    std::string escaped;
    std::size_t i = 0;
    while (i < text.size() && i < kLimit) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A lead byte is copied with its trail byte as one unit and never escaped, even when the
        // trail byte has the value of a backslash; a lead byte on the last byte has no trail and
        // falls through to the single-byte rules.
        if (IsLeadByte(b) && i + 1 < text.size()) {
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
            // Two upper-case hex digits per byte, high nibble first: 0x1B becomes "\x1B" and 0x7F
            // becomes "\x7F".
            static const char digits[] = "0123456789ABCDEF";
            escaped += "\\x";
            escaped += digits[b >> 4];
            escaped += digits[b & 15];
        } else {
            escaped += static_cast<char>(b);
        }
        ++i;
    }
    // Escaping is done on the script's bytes before conversion; every escape is ASCII, so the
    // conversion leaves it as it is.
    std::string shown = "\"" + Cp932ToUtf8(escaped);
    // The ellipsis goes inside the closing quote, and only when bytes were left: a 50-byte ASCII
    // text shows its first 40 bytes followed by "...".
    if (i < text.size()) shown += "...";
    return shown + "\"";
}

// True for bytes that are UTF-8 and hold at least one character beyond ASCII.
bool IsUtf8BeyondAscii(std::string_view bytes)
{
    // Set by the first valid multi-byte sequence; pure ASCII gives false, and any sequence that is
    // not valid UTF-8 gives false at once, whatever came before it.
    bool beyondAscii = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;  // the range of the second byte
        // Lead bytes outside these ranges, such as a lone continuation byte, 0xC0, 0xC1 or 0xF5
        // upward, are rejected.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // The narrowed second-byte ranges reject overlong three- and four-byte forms (E0, F0),
            // the surrogate range (ED) and code points beyond U+10FFFF (F4).
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the bytes makes the whole text not UTF-8.
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
        }
        beyondAscii = true;
        i += length;
    }
    return beyondAscii;
}

// Where a variable is read.
enum class ReadKind : std::uint8_t { Expansion, ConditionName, Operand };

// One read of a variable, kept in line order; ReportUnsetVariables reports it when no line
// anywhere sets that name. line is 0-based.
struct Read {
    std::size_t line;
    std::string name;
    ReadKind kind;
};

// One distinct jump label, keyed by its case-folded text in labelIds_; target stays npos when
// ResolveLabels finds no line for it, and firstJump names the jump in the label-runs message.
struct Label {
    std::string text;           // as the first jump to it wrote it
    std::size_t target = npos;  // the first line equal to it ignoring case
    std::size_t firstJump = 0;  // the first line that jumps to it
};

// Marks a line with no jump; a real label id is an index into labels_.
constexpr std::uint32_t kNoLabel = UINT32_MAX;

// What the first pass learns about one line, read later by the flow and report passes; jumpTarget
// is set by ResolveLabels on the line a label resolves to.
struct LineFacts {
    LineKind kind = LineKind::Empty;
    NoCommandForm form = NoCommandForm::Other;
    bool jumpTarget = false;
    std::uint32_t label = kNoLabel;  // the jump of the line, or of its condition's command
};

// A finding before sorting; Run turns line into the 1-based line of LintFinding.
struct Pending {
    std::size_t line;  // 0-based
    Check check;
    std::string message;
};

// Checks one script in a fixed order of passes; bytes_ is a view, so the bytes given to the
// constructor must outlive Run, as they do in LintScript.
class ScriptLinter {
public:
    ScriptLinter(std::string path, std::string_view bytes) : path_(std::move(path)), bytes_(bytes), lines_(SplitScriptLines(bytes)), facts_(lines_.size()) {}

    std::vector<LintFinding> Run()
    {
        // The order of passes matters: the line pass fills facts_, labels_ and reads_; a stretch
        // still open after the last line is flushed; labels are resolved before the run is
        // followed; and reached_ must exist before the loop, no-command and unreachable reports
        // read it.
        CheckEncoding();
        for (std::size_t i = 0; i < lines_.size(); ++i) ReadLine(i);
        FlushDoubleByteStretch();
        ResolveLabels();
        FollowTheRun();
        ReportEndlessLoops();
        ReportNoCommandLines();
        ReportUnreachableLines();
        ReportJumps();
        ReportUnsetVariables();
        // Sorted by line, then check, then the order of reporting; only keys move.
        std::vector<std::pair<std::uint64_t, std::size_t>> order;
        order.reserve(pending_.size());
        for (std::size_t k = 0; k < pending_.size(); ++k) order.emplace_back(static_cast<std::uint64_t>(pending_[k].line) << 4 | static_cast<std::uint64_t>(pending_[k].check), k);
        std::sort(order.begin(), order.end());
        std::vector<LintFinding> findings;
        findings.reserve(pending_.size());
        for (const auto& [key, k] : order) {
            Pending& p = pending_[k];
            // Messages are moved out, so pending_ holds emptied messages afterwards.
            findings.push_back(LintFinding{path_, p.line + 1, std::move(p.message), CheckName(p.check)});
        }
        return findings;
    }

private:
    // Findings are collected unsorted; Run orders them at the end.
    void Report(std::size_t line, Check check, std::string message) { pending_.push_back(Pending{line, check, std::move(message)}); }

    // Each kind of misreading is reported once per line, at its first condition along the chain.
    bool FirstOnLine(const char* kind) { return lineProblems_.insert(kind).second; }

    void CheckEncoding()
    {
        // Only the bytes before the first NUL are examined; with no NUL, find gives npos and min
        // keeps the whole file.
        const std::string_view loaded = bytes_.substr(0, std::min(bytes_.find('\0'), bytes_.size()));
        if (loaded.starts_with("\xEF\xBB\xBF")) {
            bom_ = true;
            // The wording depends on whether the text after the mark holds non-ASCII UTF-8: with
            // it the text also shows garbled, without it only the mark has to go.
            if (IsUtf8BeyondAscii(loaded.substr(3))) {
                Report(0, Check::Encoding, "file starts with a UTF-8 byte-order mark: the player skips the first line and shows the text garbled; save the file as Shift-JIS (CP932) without a byte-order mark");
            } else {
                Report(0, Check::Encoding, "file starts with a UTF-8 byte-order mark: the player takes it for a double-byte character and skips the first line; save the file without the byte-order mark");
            }
        } else if (IsUtf8BeyondAscii(loaded)) {
            Report(0, Check::Encoding, "file is UTF-8, not Shift-JIS: the player shows its text garbled; save the file as Shift-JIS (CP932)");
        }
    }

    void ReadLine(std::size_t i)
    {
        const std::string_view line = lines_[i];
        // The same parser is kept for the line so that ReadCondition can parse each condition's
        // command with it.
        LineParser parser(line, kScriptCodePage);
        const ParsedLine parsed = parser.Parse(line);
        facts_[i].kind = parsed.Kind;
        facts_[i].form = NoCommandFormOf(parsed.Trimmed);
        // Per-line state is reset here, so FirstOnLine and the dedupe of reads work one line at a
        // time.
        lineProblems_.clear();
        lineReads_.clear();
        lastRead_ = {};
        if (parsed.Kind == LineKind::DoubleByteText && !(i == 0 && bom_)) ReadDoubleByteStart(i, parsed.Trimmed);
        // Condition lines go through their chain of commands; every other line is its own command.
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
        // Each entry pairs a two-byte full-width form with the half-width character the message
        // tells the writer to use; the first entry the text starts with decides.
        static constexpr std::pair<std::string_view, char> kFullWidth[] = {
            {"\x81\x49", '!'}, {"\x81\x95", '&'}, {"\x81\x48", '?'}, {"\x81\x69", '('}, {"\x81\x5E", '/'}, {"\x81\x90", '$'}, {"\x81\x94", '#'}};
        constexpr std::string_view kFullWidthSpace = "\x81\x40";
        // Leading full-width spaces and bytes below 33 are skipped, and spaced records whether any
        // full-width space was among them.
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
            // A line reported as full-width never joins a double-byte stretch, so the next
            // double-byte line after it starts a new one.
            return;
        }
        // A full-width space in front of a half-width command character, as before "!text", hides
        // the command the same way.
        if (spaced && !rest.empty() && std::string_view("!&?(/$#").find(rest[0]) != npos) {
            Report(i, Check::FullWidth, "line starts with a full-width space before \"" + std::string(1, rest[0]) + "\": the player takes it for double-byte text and skips the line; " + space);
            return;
        }
        // Stretches of such lines are reported once, at their first line.
        if (i > 0 && doubleByteStretch_.second == i) {
            doubleByteStretch_.second = i + 1;
            return;
        }
        // A gap ends the previous stretch, which is reported before this line starts a new one.
        FlushDoubleByteStretch();
        doubleByteStretch_ = {i, i + 1};
    }

    void FlushDoubleByteStretch()
    {
        const auto [first, end] = doubleByteStretch_;
        // first == end means no stretch is open.
        if (first == end) return;
        const std::string what = end - first == 1 ? "line starts with double-byte text: the player passes over it without showing it"
                                                  : "lines " + std::to_string(first + 1) + "-" + std::to_string(end) + " start with double-byte text: the player passes over them without showing them";
        Report(first, Check::DoubleByteText, what + "; to show text, start the line with \"!\"; for a note, start it with \"#\" (or leave this check out with --no-check double-byte-text)");
        // Back to the empty stretch, so a second flush reports nothing.
        doubleByteStretch_ = {0, 0};
    }

    // What a line or a condition's command sets, reads and jumps to.
    void ReadCommand(std::size_t i, const ParsedLine& parsed)
    {
        switch (parsed.Kind) {
        case LineKind::Print: ReadExpansions(i, parsed.Value); break;
        case LineKind::Assignment: ReadAssignment(i, parsed); break;
        // Only the label is recorded now; the line it reaches is found after every line has been
        // read.
        case LineKind::Jump: facts_[i].label = LabelOf(parsed.Value, i); break;
        case LineKind::GameName: {
            // Only a $GAMENAME line that the grammar found undelimited is reported.
            if (parsed.Delimited) break;
            // What is written behind the keyword, and whether it holds a double quote at all.
            const std::string_view written = TrimBlanksView(parsed.Trimmed.substr(9));
            // TextPos gives a 1-based position, 0 when the needle is absent. With nothing written
            // or a stray quote anywhere, the generic advice is given; otherwise the written text
            // is shown quoted in the advice.
            const bool quoted = TextPos("\"", written, kScriptCodePage) > 0;
            Report(i, Check::GameNameTitle, written.empty() || quoted ? "\"$GAMENAME\" without a title in double quotes sets an empty title; write the title in double quotes: $GAMENAME \"My Story\""
                                                                      : "the title " + Show(written) + " is not in double quotes, so the title becomes empty; write $GAMENAME \"" + Cp932ToUtf8(std::string(written)) + "\"");
            break;
        }
        // An input line sets its variable, for the never-set check.
        case LineKind::Input: SetVariable(parsed.Name); break;
        default: break;
        }
    }

    void ReadAssignment(std::size_t i, const ParsedLine& parsed)
    {
        // "&abc" stores the whole line in the variable named "".
        SetVariable(parsed.Name);
        // The quoted-value warning needs a delimited value; the variable counts as set either way.
        if (!parsed.Delimited) return;
        const std::string_view value = parsed.Value;
        if (!value.empty() && value[0] == '"') {
            Report(i, Check::QuotedValue, "value in double quotes: the quotes are stored as part of the value, so a test like ?name=\"text\" does not match it; write the value without quotes");
        }
    }

    // The %name% references of a print, read as ExpandVariables reads them.
    void ReadExpansions(std::size_t i, std::string_view remaining)
    {
        // TextPos gives a 1-based position or 0. For "a%x%b": p is 2, after is "x%b", p2 is 2, so
        // "x" is read and "b" is left; for "%%", p2 is 1, no name is read and both signs are
        // passed. An opening "%" with no closing one ends the scan.
        while (!remaining.empty()) {
            const TextIndex p = TextPos("%", remaining);
            if (p == 0) break;
            const std::string_view after = remaining.substr(static_cast<std::size_t>(p));
            const TextIndex p2 = TextPos("%", after);
            if (p2 == 0) break;
            if (p2 > 1) ReadVariable(i, after.substr(0, static_cast<std::size_t>(p2) - 1), ReadKind::Expansion);
            remaining = after.substr(static_cast<std::size_t>(p2) == 1 ? 1 : static_cast<std::size_t>(p2));
        }
    }

    void ReadCondition(std::size_t i, std::string_view line, LineParser& parser, ParsedLine parsed)
    {
        // Collected over the whole chain, so a no-command finding at its end is dropped when some
        // condition already explained why the command run is not the one written.
        bool commandMisread = false;
        while (parsed.Kind == LineKind::Condition) {
            commandMisread |= CheckCondition(i, line, parsed.Condition);
            // parsed is a copy, so each step parses the previous condition's command text with the
            // line's parser.
            parsed = parser.Parse(parsed.Condition.Command);
        }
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
        // nameMisread stops the name from counting as a read, operandMisread does the same for the
        // operand, and commandMisread skips the command checks below and is returned to
        // ReadCondition.
        bool nameMisread = false;
        bool operandMisread = false;
        bool commandMisread = false;
        const std::string op = step.Inequality ? "<>" : "=";
        // "<>" anywhere makes the test an inequality even when an "=" comes first, as in ?a=1
        // !x<>y, so name, operand and command are all taken from the wrong places.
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
            if (FirstOnLine("double-equal")) Report(i, Check::ConditionParse, "there is no \"==\" test: the operand is read as " + Show(step.Split ? step.Operand : std::string_view()) + "; write one \"=\"");
            operandMisread = true;
        }
        // An empty name gets its own finding only when no misreading above already accounts for
        // it.
        if (step.Name.empty() && !nameMisread) {
            if (FirstOnLine("empty-name")) Report(i, Check::ConditionParse, "empty name: the test reads the variable of the latest input, whichever line that was; write the variable's name before the \"" + op + "\"");
        }
        // With no blank in the rest, all of it is the command and the operand is empty, so the
        // literal checks have nothing to check.
        if (!commandMisread && !step.Split && !step.Rest.empty()) {
            if (FirstOnLine("no-blank")) Report(i, Check::ConditionParse, "no blank after the operand: " + Show(step.Rest) + " is read as the command and the operand as empty (the variable named \"\"); put one blank between the operand and the command");
            commandMisread = true;
        } else if (!commandMisread && step.Literal) {
            // The operand's offset in line, so it can be compared with Quote1 and Quote2, which
            // count from the same start.
            const std::size_t operandStart = static_cast<std::size_t>(step.Operand.data() - line.data());
            const std::size_t operandEnd = operandStart + step.Operand.size();
            // A double quote earlier in the condition, as in ?a"b="x" !y, is where the literal is
            // read from instead of the operand's own quote.
            if (step.Quote1 != operandStart) {
                if (FirstOnLine("quote-before-operand")) Report(i, Check::ConditionParse, "a double quote before the operand: the literal is read from the line's first two double quotes, so the test compares with " + Show(step.LiteralText) + "; keep double quotes out of names");
                nameMisread = true;
            } else if (step.Quote2 == npos) {
                if (FirstOnLine("unclosed-literal")) Report(i, Check::ConditionParse, "the literal has no closing double quote: the test compares with the empty text; close the literal");
            } else if (step.Quote2 >= operandEnd) {
                if (FirstOnLine("blank-in-literal")) Report(i, Check::ConditionParse, "blank inside the literal: the line is split at the blank and " + Show(step.Command) + " is read as the command; a literal cannot hold blanks: compare with a variable that holds the text");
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
        // Misread names and operands are not counted as reads, and a literal operand names no
        // variable.
        if (!nameMisread && !step.Name.empty()) ReadVariable(i, step.Name, ReadKind::ConditionName);
        if (!operandMisread && !step.Literal && !step.Operand.empty()) ReadVariable(i, step.Operand, ReadKind::Operand);
        return commandMisread;
    }

    void SetVariable(std::string_view name)
    {
        // setNames_ holds each folded name once; only its first setting enters setNamesTrimmed_,
        // mapping the folded and trimmed form to the name as written, for the blanks hint of the
        // never-set report.
        std::string folded = FoldCase(name);
        if (!setNames_.insert(folded).second) return;
        setNamesTrimmed_.emplace(FoldCase(TrimBlanksView(name)), std::string(name));
    }

    void ReadVariable(std::size_t i, std::string_view name, ReadKind kind)
    {
        // A chain of conditions tends to read the same names over and over.
        std::string_view& last = lastRead_[static_cast<std::size_t>(kind)];
        // The quick check compares with the latest name of the same kind on this line; a data() of
        // nullptr means none was read since ReadLine reset lastRead_.
        if (last.data() != nullptr && last == name) return;
        last = name;
        std::string folded = FoldCase(name);
        // One digit per kind ('0', '1' or '2') is appended, so the same name read as a condition
        // name and as an operand on one line gives two reads.
        folded += static_cast<char>('0' + static_cast<int>(kind));  // once per line and kind of read
        if (!lineReads_.insert(folded).second) return;
        reads_.push_back(Read{i, std::string(name), kind});
    }

    std::uint32_t LabelOf(std::string_view label, std::size_t i)
    {
        // Ids follow the order of first jumps and index labels_; the first jump's spelling and
        // line are kept, and later jumps that differ only in case share the id.
        auto [at, added] = labelIds_.emplace(FoldCase(label), static_cast<std::uint32_t>(labels_.size()));
        if (added) labels_.push_back(Label{std::string(label), npos, i});
        return at->second;
    }

    // The first line equal to each label ignoring case, as the engine finds it: lines as
    // loaded, untrimmed. Only lines as long as some label are folded.
    void ResolveLabels()
    {
        if (labels_.empty()) return;
        // Only lines whose byte length equals that of some folded label are folded and looked up,
        // so most lines cost one set lookup.
        std::unordered_set<std::size_t> lengths;
        for (const auto& [key, id] : labelIds_) lengths.insert(key.size());
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (!lengths.contains(lines_[i].size())) continue;
            const auto found = labelIds_.find(FoldCase(lines_[i]));
            // Lines are scanned in order and a target is set only once, so the first matching line
            // wins.
            if (found != labelIds_.end() && labels_[found->second].target == npos) labels_[found->second].target = i;
        }
        for (const Label& label : labels_) {
            // An empty label resolves too, to the first empty line.
            if (label.target != npos) facts_[label.target].jumpTarget = true;
        }
    }

    std::size_t TargetOf(std::size_t i) const
    {
        // npos both for a line without a jump and for a jump whose label matched no line.
        return facts_[i].label == kNoLabel ? npos : labels_[facts_[i].label].target;
    }

    // Which lines a run from line 1 can reach, whatever the tests decide.
    void FollowTheRun()
    {
        reached_.assign(lines_.size(), false);
        if (lines_.empty()) return;
        // A depth-first walk with an explicit stack; each line is pushed at most once, since it is
        // marked when first seen.
        std::vector<std::size_t> todo{0};
        reached_[0] = true;
        auto visit = [&](std::size_t next) {
            // Numbers past the last line stand for the end of the script and are dropped.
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
            // A line that is no command or a banner ends the run, so nothing is reached from it.
            if (kind == LineKind::NoCommand || kind == LineKind::Banner) continue;
            // A resolved jump goes on behind the label line, not on it; an unresolved one falls
            // through to the next line like any command.
            if (kind == LineKind::Jump && target != npos) {
                visit(target + 1);
                continue;
            }
            visit(i + 1);
            // A condition may fall through or, when its command jumps to a resolved label, go on
            // behind that label; both ways are kept, since the test is not evaluated.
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
        // One write cursor per line, starting at that line's offset.
        std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
        std::vector<bool> leaves(count, false);
        std::vector<std::size_t> todo;
        for (std::size_t i = 0; i < count; ++i) {
            if (!reached_[i]) continue;
            const LineKind kind = facts_[i].kind;
            // A line is a way out when it ends the run, waits for input or can go past the last
            // line.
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
        // Walking predecessors backwards from the ways out marks every reached line that can still
        // get out.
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
        // Unused slots stay 0; size says how many are real.
        std::size_t line[2] = {0, 0};
        std::size_t size = 0;
    };
    Successors SuccessorsOf(std::size_t i) const
    {
        const LineKind kind = facts_[i].kind;
        // No way on, matching FollowTheRun, which stops at these lines.
        if (kind == LineKind::NoCommand || kind == LineKind::Banner) return {};
        const std::size_t target = TargetOf(i);
        if (kind == LineKind::Jump && target != npos) return {{target + 1, 0}, 1};
        // A condition lists both ways; without a resolved target it has only the next line.
        if (kind == LineKind::Condition && target != npos) return {{i + 1, target + 1}, 2};
        return {{i + 1, 0}, 1};
    }

    void ReportNoCommandLines()
    {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const LineFacts& facts = facts_[i];
            if (facts.kind != LineKind::NoCommand) continue;
            // A label line gets its own wording, since jumps go on behind it; reached_ then means
            // reached in order, as no jump lands on the label line itself.
            if (facts.jumpTarget) {
                Report(i, Check::NoCommand, reached_[i] ? "label line is no command: a run that reaches it in order ends here silently; write the label as a comment \"#name\" and jump with \"/#name\""
                                                         : "label line is no command: jumps go on behind it, but if a later edit lets the run reach it in order, the run ends here silently; write the label as a comment \"#name\" and jump with \"/#name\"");
                continue;
            }
            std::string what;
            std::string fix;
            // Only lines that are no label get the form-specific wording, and the form comes from
            // the line's first byte.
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
            // The second half of the message depends on whether a run reaches the line now.
            const char* when = reached_[i] ? ": reaching it ends the run silently; " : ": no run reaches it now, but reaching it would end the run silently; ";
            Report(i, Check::NoCommand, what + when + fix);
        }
    }

    // Each stretch of lines no run reaches is reported once, at its first command that is not a
    // jump's label: comments, labels and lines that are no command (reported on their own)
    // need no mention.
    void ReportUnreachableLines()
    {
        // Each turn of the outer loop skips reached lines, then consumes one whole stretch of
        // unreached lines.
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
                // Skipped kinds neither start nor end the reported range; last is the final line
                // not skipped, first the first command that is not a label.
                if (IsSkipped(facts_[i].kind)) continue;
                last = i;
                if (first == npos && IsCommand(facts_[i].kind) && !facts_[i].jumpTarget) first = i;
            }
            // A stretch with no such command is passed over quietly; i already points past it.
            if (first == npos) continue;
            // Line 1 is always reached, so the stretch has a line before it, and that line is
            // reached but does not go on to the next.
            const std::size_t before = begin - 1;
            std::string why;
            // In FollowTheRun the only reached lines that do not go on to the next are banners,
            // jumps with a resolved label and lines that are no command, so the else branch covers
            // the last kind.
            if (facts_[before].kind == LineKind::Banner) {
                why = "the run ends at the \"$COPYRIGHT\" on line " + std::to_string(before + 1);
            } else if (facts_[before].kind == LineKind::Jump) {
                why = "line " + std::to_string(before + 1) + " always jumps away";
            } else {
                why = "the run ends at line " + std::to_string(before + 1) + ", which is no command";
            }
            // A single line gets the singular wording; otherwise the range runs from first to last
            // in 1-based numbers.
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
                trimmedMatch.emplace(FoldCase(label.text), npos);
                lengths.insert(label.text.size());
            }
        }
        if (!trimmedMatch.empty()) {
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                const std::string_view trimmed = TrimBlanksView(lines_[i]);
                // Only lines that lost blanks to the trim and have a fitting length are looked up,
                // since exact matches were already found by ResolveLabels.
                if (trimmed.size() == lines_[i].size() || !lengths.contains(trimmed.size())) continue;
                const auto found = trimmedMatch.find(FoldCase(trimmed));
                if (found != trimmedMatch.end() && found->second == npos) found->second = i;
            }
        }

        std::vector<bool> labelReported(labels_.size(), false);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (facts_[i].label == kNoLabel) continue;
            const Label& label = labels_[facts_[i].label];
            // An empty label resolves to the first empty line, as ResolveLabels looks up empty
            // lines too.
            if (label.text.empty()) {
                Report(i, Check::LabelRuns, label.target != npos ? "jump with an empty label: it goes on behind the first empty line, line " + std::to_string(label.target + 1) + "; name a label \"#name\" and jump with \"/#name\""
                                                                 : "jump with an empty label: the script has no empty line, so the run goes on with the next line; name a label \"#name\" and jump with \"/#name\"");
            } else if (label.target == npos) {
                // at() finds every unresolved label with text, as each was entered in trimmedMatch
                // above.
                const std::size_t near = trimmedMatch.at(FoldCase(label.text));
                if (near != npos) {
                    Report(i, Check::MissingLabel, "no line is exactly " + Show(label.text) + ": line " + std::to_string(near + 1) + " has blanks around it, so the jump does nothing and the run goes on with the next line; remove those blanks");
                } else {
                    Report(i, Check::MissingLabel, "no line is " + Show(label.text) + " (letter case aside): the jump does nothing and the run goes on with the next line; add the label line or fix the jump");
                }
            } else if (IsCommand(facts_[label.target].kind) && !labelReported[facts_[i].label]) {
                labelReported[facts_[i].label] = true;
                Report(label.target, Check::LabelRuns, "label of the jump on line " + std::to_string(label.firstJump + 1) + " is also a command: a run that reaches it in order runs it; write the label as a comment \"#name\" and jump with \"/#name\"");
            }
        }
    }

    void ReportUnsetVariables()
    {
        for (const Read& read : reads_) {
            // A name counts as set when any line sets it, before or after the read, since the
            // order along the run is not followed.
            if (setNames_.contains(FoldCase(read.name))) continue;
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
            // A set name that differs only in surrounding blanks is named: reading "score" when
            // only "score " is set adds that hint.
            const auto near = setNamesTrimmed_.find(FoldCase(TrimBlanksView(read.name)));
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
    // Holds the kind strings given to FirstOnLine, all string literals, so the views stay valid.
    std::unordered_set<std::string_view> lineProblems_;
    std::unordered_set<std::string> lineReads_;
    // Indexed by ReadKind; reset for each line.
    std::array<std::string_view, 3> lastRead_{};  // the latest read of each kind on this line
    std::vector<Pending> pending_;
    bool bom_ = false;
    // Half-open, with end one past the last line; {0, 0} means no stretch is open.
    std::pair<std::size_t, std::size_t> doubleByteStretch_{0, 0};  // first line and end of a stretch not yet reported
};

// Why a path that FileExists turned down cannot be checked.
std::string MissingReason(const std::string& path)
{
    // A path that does not exist carries the system's own problem text; a directory and any other
    // kind get fixed wording.
    const FileStatus status = StatusOf(path);
    if (status.Kind == FileKind::None) return status.Problem;
    if (status.Kind == FileKind::Directory) return "is a directory";
    return "not a file";
}

// Why a file could not be read, as the system tells it.
std::string ReadFailureReason(const std::string& path)
{
    // The system's reason when OpenProblem gives one, else a fixed text.
    return OpenProblem(path).value_or("cannot be read");
}

}  // namespace

std::vector<LintFinding> LintScript(const std::string& path, std::string_view bytes)
{
    // The linter lives only for this call, so the bytes need to last only as long.
    return ScriptLinter(path, bytes).Run();
}

bool IsCheckName(std::string_view name)
{
    // The enumerators are declared without explicit values, so 0 through NeverSet covers every
    // check.
    for (int check = 0; check <= static_cast<int>(Check::NeverSet); ++check) {
        if (name == CheckName(static_cast<Check>(check))) return true;
    }
    return false;
}

int RunLint(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err, const std::vector<std::string>& leftOut)
{
    // No scripts is a usage error, with the same exit code as a file that cannot be read.
    if (paths.empty()) {
        err << "kirune-run: --lint needs at least one script\n";
        return 2;
    }
    bool failed = false;
    std::vector<LintFinding> findings;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        // A path given twice, spelled exactly alike, is checked once.
        if (!seen.insert(path).second) continue;
        // A missing or unreadable file is reported on err and the other files are still checked;
        // the exit code is then 2.
        if (!FileExists(path)) {
            err << "kirune-run: " << path << ": " << MissingReason(path) << "\n";
            failed = true;
            continue;
        }
        std::string bytes;
        try {
            bytes = ReadWholeFile(path);
        } catch (const EFOpenError&) {
            err << "kirune-run: " << path << ": " << ReadFailureReason(path) << "\n";
            failed = true;
            continue;
        }
        std::vector<LintFinding> found = LintScript(path, bytes);
        // Findings whose check name is in leftOut are dropped per file before being merged.
        std::erase_if(found, [&](const LintFinding& finding) { return std::find(leftOut.begin(), leftOut.end(), finding.Check) != leftOut.end(); });
        findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // Each file's findings are in line order already.
    std::stable_sort(findings.begin(), findings.end(), [](const LintFinding& a, const LintFinding& b) { return a.Path < b.Path; });
    for (const LintFinding& finding : findings) {
        // Each finding prints as path:line: warning: message [check].
        out << finding.Path << ':' << finding.Line << ": warning: " << finding.Message << " [" << finding.Check << "]\n";
    }
    // Exit 2 on any file failure even when findings exist, 1 when there are only findings, 0 when
    // there are none.
    if (failed) return 2;
    return findings.empty() ? 0 : 1;
}

}  // namespace kirune
