// The script checker: the report of each check, the flow of the run it follows, its speed on big
// scripts, and the command's output and exit statuses.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "lint/lint.h"
#include "text/text.h"

namespace kirune {
namespace {

// The findings of one script, one "LINE: MESSAGE [CHECK]" line each.
std::string Report(const std::string& script)
{
    // Each finding becomes "LINE: MESSAGE [CHECK]" in the order LintScript returns them, so the
    // expected reports fix that order too. For example, a no-command finding on the second line
    // reads "2: line is no command: ... [no-command]". Line numbers start at 1.
    std::string report;
    for (const LintFinding& finding : LintScript("s.txt", script)) {
        // Every finding must carry the path passed in, "s.txt", which the encoding check also
        // repeats in its suggested convert command.
        EXPECT_EQ(finding.Path, "s.txt");
        report += std::to_string(finding.Line) + ": " + finding.Message + " [" + finding.Check + "]\n";
    }
    return report;
}

// Reads the whole file as raw bytes, since the checks look at Shift-JIS bytes. A file that cannot
// be opened yields an empty string, which the caller asserts against.
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Holds a name shown when the case fails, the script's bytes, and the full expected report. An
// empty report means LintScript must find nothing.
struct LintCase {
    const char* name;
    std::string script;
    std::string report;
};

// Cases are grouped by check, but each expected report lists every finding its script gets,
// including other checks' findings, such as the unreachable finding that follows a no-command
// line. The NUL case builds its script with an explicit length of 23, the count of all its bytes,
// because constructing from the literal alone would stop at the NUL. Its empty report shows that
// nothing after the NUL is read.
const LintCase kLintCases[] = {
    // no-command
    {"text reached in order, and what follows it",
     "!a\nhello\n!b",
     "2: line is no command: reaching it ends the run silently; start it with \"#\" to make it a comment, or with \"!\" to print it [no-command]\n"
     "3: line never runs: the run ends at line 2, which is no command, and no jump leads here; remove it, or put a label \"#name\" above and jump to it [unreachable]\n"},
    {"$CLS with more behind it", "$CLS now",
     "1: \"$\" line matches no command: reaching it ends the run silently; write \"$CLS\" alone, \"$GAMENAME\" or \"$COPYRIGHT\" right after the \"$\", or start the line with \"#\" to make it a comment [no-command]\n"},
    {"a blank before a $ keyword", "$ GAMENAME \"x\"",
     "1: \"$\" line matches no command: reaching it ends the run silently; write \"$CLS\" alone, \"$GAMENAME\" or \"$COPYRIGHT\" right after the \"$\", or start the line with \"#\" to make it a comment [no-command]\n"},
    {"condition without an operator", "?a<b !hi",
     "1: condition with neither \"=\" nor \"<>\" is no command: reaching it ends the run silently; compare with \"=\" or \"<>\" [no-command]\n"},
    {"half-width katakana first", "\xb1\xb2",
     "1: line starting with a half-width katakana is no command: reaching it ends the run silently; start it with \"!\" to print it or with \"#\" to make it a comment [no-command]\n"},
    {"label only reached by jumps", "!a\n/start\nstart\n!b",
     "3: label line is no command: jumps go on behind it, but if a later edit lets the run reach it in order, the run ends here silently; write the label as a comment \"#name\" and jump with \"/#name\" [no-command]\n"},
    {"label also reached in order", "(x)\n?x=\"1\" /start\nstart\n!b",
     "3: label line is no command: a run that reaches it in order ends here silently; write the label as a comment \"#name\" and jump with \"/#name\" [no-command]\n"},
    {"no command that nothing reaches", "$COPYRIGHT\nThe End",
     "2: line is no command: no run reaches it now, but reaching it would end the run silently; start it with \"#\" to make it a comment, or with \"!\" to print it [no-command]\n"},
    {"a condition's command that is no command", "&a=1\n?a=\"1\" hello\n?a=\"1\" ?a",
     "2: the condition's command \"hello\" is no command: it does nothing even when the test holds; fix its first character (\"!\" prints) [no-command]\n"
     "3: the condition's command \"?a\" is no command: it does nothing even when the test holds; fix its first character (\"!\" prints) [no-command]\n"},

    // unreachable
    {"after $COPYRIGHT, trailing comments left out", "!a\n$COPYRIGHT\n# notes\n!b\n!c\n# end",
     "4: lines 4-5 never run: the run ends at the \"$COPYRIGHT\" on line 2, and no jump leads here; remove them, or put a label \"#name\" above and jump to it [unreachable]\n"},
    {"after a jump; labels ignore case", "/#END\n!skipped\n#end\n!done",
     "2: line never runs: line 1 always jumps away, and no jump leads here; remove it, or put a label \"#name\" above and jump to it [unreachable]\n"},
    {"lines ending in CR", "!a\r$COPYRIGHT\r!b",
     "3: line never runs: the run ends at the \"$COPYRIGHT\" on line 2, and no jump leads here; remove it, or put a label \"#name\" above and jump to it [unreachable]\n"},
    {"nothing after a NUL byte is read", std::string("!a\n$COPYRIGHT\0\n!b\nhello", 23), ""},

    // missing-label
    {"no such line", "/#nowhere\n!end",
     "1: no line is \"#nowhere\" (letter case aside): the jump does nothing and the run goes on with the next line; add the label line or fix the jump [missing-label]\n"},
    {"the label line has blanks around it", "?x=\"\" /#start\n #start \n!x\n(x)",
     "1: no line is exactly \"#start\": line 2 has blanks around it, so the jump does nothing and the run goes on with the next line; remove those blanks [missing-label]\n"},

    // label-runs
    {"a command as a label", "&n=1\n!Chapter 1\n?n=\"1\" /!CHAPTER 1",
     "2: label of the jump on line 3 is also a command: a run that reaches it in order runs it; write the label as a comment \"#name\" and jump with \"/#name\" [label-runs]\n"},
    {"empty label with an empty line", "/\n!x\n\n!y",
     "1: jump with an empty label: it goes on behind the first empty line, line 3; name a label \"#name\" and jump with \"/#name\" [label-runs]\n"
     "2: line never runs: line 1 always jumps away, and no jump leads here; remove it, or put a label \"#name\" above and jump to it [unreachable]\n"},
    {"empty label without an empty line", "/\n!x",
     "1: jump with an empty label: the script has no empty line, so the run goes on with the next line; name a label \"#name\" and jump with \"/#name\" [label-runs]\n"},

    // condition-parse
    {"no blank after the literal", "&a=1\n?a=\"1\"!ok",
     "2: no blank after the operand: \"\\\"1\\\"!ok\" is read as the command and the operand as empty (the variable named \"\"); put one blank between the operand and the command [condition-parse]\n"},
    {"a blank inside a literal", "&a=x\n?a=\"x y\" !hi",
     "2: blank inside the literal: the line is split at the blank and \"y\\\" !hi\" is read as the command; a literal cannot hold blanks: compare with a variable that holds the text, in two "
     "lines: &wanted=x y first, then ?a=wanted !hi [condition-parse]\n"},
    {"<> in the command of a = condition", "&a=1\n&b=1\n?a=b !x<>y",
     "3: \"<>\" after the first \"=\" makes the whole line one \"<>\" test, of the variable \"a=b !x\"; keep \"<>\" out of the command of a \"=\" condition [condition-parse]\n"},
    {"<=", "&a=1\n&b=1\n?a<=b !hi",
     "3: there is no \"<=\" test: this tests whether the variable \"a<\" equals the operand; only \"=\" and \"<>\" compare [condition-parse]\n"},
    {">= further along a chain", "&a=1\n?a=\"1\" ?a>=\"2\" !hi",
     "2: there is no \">=\" test: this tests whether the variable \"a>\" equals the operand; only \"=\" and \"<>\" compare [condition-parse]\n"},
    {"empty name, once per line", "(x)\n?=\"yes\" ?=\"yes\" !ok",
     "2: empty name: the test reads the variable of the latest input, whichever line that was; write the variable's name before the \"=\" [condition-parse]\n"},
    {"a < before the <>", "&a=1\n?a<b<>c !x",
     "2: the name ends at the first \"<\", before the \"<>\": it is \"a\" and the operand is \"<>c\"; keep \"<\" out of names [condition-parse]\n"},
    {"==", "&a=1\n?a==\"1\" !x",
     "2: there is no \"==\" test: the operand is read as \"=\\\"1\\\"\", which begins with no double quote and so is the name of a variable, not a text; never set, that variable holds the "
     "empty text, so the test holds when \"a\" is empty, as after an empty answer; write one \"=\" [condition-parse]\n"},
    {"literal without its closing quote", "&a=x\n?a=\"x !hi",
     "2: the literal has no closing double quote: the test compares with the empty text; close the literal [condition-parse]\n"},
    {"a quote in the name", "&a=x\n?a\"b=\"c\" !x",
     "2: a double quote before the operand: the literal is read from the line's first two double quotes, so the test compares with \"b=\"; keep double quotes out of names [condition-parse]\n"},
    {"text behind the closing quote", "&a=x\n?a=\"x\"y !hi",
     "2: text after the literal's closing quote is ignored: the test compares with \"x\"; put one blank after the closing quote [condition-parse]\n"},

    // quoted-value
    {"quoted value, also as a condition's command", "&a=\"yes\"\n(x)\n?x=\"1\" &b=\"no\"",
     "1: value in double quotes: the quotes are stored as part of the value, so a test like ?name=\"text\" does not match it; write the value without quotes [quoted-value]\n"
     "3: value in double quotes: the quotes are stored as part of the value, so a test like ?name=\"text\" does not match it; write the value without quotes [quoted-value]\n"},

    // never-set
    {"a reference", "!Hello, %name%! %name%",
     "1: variable \"name\" is never set, so its reference prints nothing; set it with \"&\" or \"(...)\" first, or check the spelling [never-set]\n"},
    {"a condition's name", "?flag=\"1\" !x",
     "1: variable \"flag\" is never set, so the test reads the empty text; set it with \"&\" or \"(...)\" first, or check the spelling [never-set]\n"},
    {"an operand without quotes", "&a=1\n?a=1 !one",
     "2: operand \"1\" names a variable, which is never set (the empty text); to compare with the text itself, put it in double quotes [never-set]\n"},
    {"blanks in the name", "( name )\n!%name%",
     "2: variable \"name\" is never set, so its reference prints nothing; set it with \"&\" or \"(...)\" first, or check the spelling; blanks count in names, and \" name \" is set [never-set]\n"},
    {"set in any case, by a condition's command; %% is no reference", "&Name=x\n?name=\"x\" (ans)\n!%NAME% %Ans% 100%% 5%",
     ""},

    // encoding
    {"UTF-8", "!\xe3\x81\x93\xe3\x82\x93",
     "1: file is UTF-8, not Shift-JIS: the player shows its text garbled; save the file as Shift-JIS (CP932); convert it with: kirune-run --convert s.txt s-sjis.txt [encoding]\n"},
    {"UTF-8 with mistakes: the encoding alone, nothing read from the garbled lines", "!\xe3\x81\x93\nhello\n/#nowhere\n?a==\"\xe3\x81\x82\" !x",
     "1: file is UTF-8, not Shift-JIS: the player shows its text garbled; save the file as Shift-JIS (CP932); convert it with: kirune-run --convert s.txt s-sjis.txt [encoding]\n"},
    {"UTF-8 byte-order mark before Shift-JIS text", "\xEF\xBB\xBF!hi\n!\x82\xa0",
     "1: file starts with a UTF-8 byte-order mark: the player takes it for a double-byte character and skips the first line; save the file without the byte-order mark [encoding]\n"},
    {"UTF-8 byte-order mark before UTF-8 text", "\xEF\xBB\xBF!hi\n!\xe3\x81\x93",
     "1: file starts with a UTF-8 byte-order mark: the player skips the first line and shows the text garbled; save the file as Shift-JIS (CP932) without a byte-order mark; convert it with: "
     "kirune-run --convert s.txt s-sjis.txt [encoding]\n"},

    // full-width: the half-width character to write instead
    {"full-width !", "\x81\x49\x82\xb1\x82\xf1", "1: line starts with the full-width \"！\": the player takes it for double-byte text and skips the line; write the half-width \"!\" [full-width]\n"},
    {"full-width (", "\x81\x69\x96\xbc\x91\x4f\x81\x6a", "1: line starts with the full-width \"（\": the player takes it for double-byte text and skips the line; write the half-width \"(\" [full-width]\n"},
    {"full-width &", "\x81\x95\x90\x46\x81\x81\x90\xd4", "1: line starts with the full-width \"＆\": the player takes it for double-byte text and skips the line; write the half-width \"&\" [full-width]\n"},
    {"full-width ?", "\x81\x48\x90\x46=\"\x90\xd4\"", "1: line starts with the full-width \"？\": the player takes it for double-byte text and skips the line; write the half-width \"?\" [full-width]\n"},
    {"full-width / $ #", "\x81\x5e#a\n\x81\x90" "CLS\n\x81\x94" "a",
     "1: line starts with the full-width \"／\": the player takes it for double-byte text and skips the line; write the half-width \"/\" [full-width]\n"
     "2: line starts with the full-width \"＄\": the player takes it for double-byte text and skips the line; write the half-width \"$\" [full-width]\n"
     "3: line starts with the full-width \"＃\": the player takes it for double-byte text and skips the line; write the half-width \"#\" [full-width]\n"},
    {"a full-width space before !", "\x81\x40!text", "1: line starts with a full-width space before \"!\": the player takes it for double-byte text and skips the line; remove the full-width space in front [full-width]\n"},
    {"full-width spaces and blanks before a full-width !", "\x81\x40 \x81\x40\x81\x49x",
     "1: line starts with a full-width space and the full-width \"！\": the player takes it for double-byte text and skips the line; write the half-width \"!\" and remove the full-width space in front [full-width]\n"},

    // double-byte-text: once a stretch, apart from the full-width forms
    {"narration without !", "!a\n\x82\xb1\x82\xf1\n\x82\xa0\n!b\n\x82\xa0\n\x81\x49x\n\x82\xa0",
     "2: lines 2-3 start with double-byte text: the player passes over them without showing them; to show text, start the line with \"!\"; for a note, start it with \"#\" (or leave this check out with --no-check double-byte-text) [double-byte-text]\n"
     "5: line starts with double-byte text: the player passes over it without showing it; to show text, start the line with \"!\"; for a note, start it with \"#\" (or leave this check out with --no-check double-byte-text) [double-byte-text]\n"
     "6: line starts with the full-width \"！\": the player takes it for double-byte text and skips the line; write the half-width \"!\" [full-width]\n"
     "7: line starts with double-byte text: the player passes over it without showing it; to show text, start the line with \"!\"; for a note, start it with \"#\" (or leave this check out with --no-check double-byte-text) [double-byte-text]\n"},
    {"notes with # are not double-byte text", "#\x82\xa0\n!a", ""},

    // gamename-title
    {"$GAMENAME with an unquoted title", "$GAMENAME My Story",
     "1: the title \"My Story\" is not in double quotes, so the title becomes empty; write $GAMENAME \"My Story\" [gamename-title]\n"},
    {"$GAMENAME alone, also as a condition's command", "$gamename\n(a)\n?a=\"x\" $GAMENAME \"Half",
     "1: \"$GAMENAME\" without a title in double quotes sets an empty title; write the title in double quotes: $GAMENAME \"My Story\" [gamename-title]\n"
     "3: \"$GAMENAME\" without a title in double quotes sets an empty title; write the title in double quotes: $GAMENAME \"My Story\" [gamename-title]\n"},
    {"$GAMENAME with a title", "$GAMENAME \"My Story\"", ""},

    // endless-loop: every way on returns, with no input and no end
    {"a loop with nothing in it", "!a\n#top\n!busy\n/#top",
     "4: endless loop: the run goes back to line 3 from here and comes round again and again, with no input, no end and no way out on the way, so the player stays busy for good; add an input, a condition that leads out, or an end [endless-loop]\n"},
    {"a condition that jumps back is a loop too", "&n=1\n#top\n?n=\"1\" /#top\n/#top",
     "3: endless loop: the run goes back to line 3 from here and comes round again and again, with no input, no end and no way out on the way, so the player stays busy for good; add an input, a condition that leads out, or an end [endless-loop]\n"
     "4: endless loop: the run goes back to line 3 from here and comes round again and again, with no input, no end and no way out on the way, so the player stays busy for good; add an input, a condition that leads out, or an end [endless-loop]\n"},
    {"loops with an input or a way out", "#a\n(x)\n?x=\"go\" /#b\n/#a\n#b\n?x=\"1\" /#out\n/#b\n#out\n$COPYRIGHT", ""},

    // reference-in-value: "&" expands nothing
    {"a reference in a value", "(answer)\n&copy=%answer% and more\n!%copy%",
     "2: the value holds \"%answer%\", which \"&\" stores as it is written, not the value of \"answer\": only a print (\"!\") expands %name%; print %answer% itself where it is needed, or set "
     "copy with a condition for each value it can have, such as ?answer=\"tea\" &copy=tea [reference-in-value]\n"},
    {"percent signs that are no reference", "&rate=100%\n&two=%%\n&none=50% off", ""},
    {"a reference behind a %%", "(n)\n&msg=100%% of %n%, %n%",
     "2: the value holds \"%n%\", which \"&\" stores as it is written, not the value of \"n\": only a print (\"!\") expands %name%; print %n% itself where it is needed, or set msg "
     "with a condition for each value it can have, such as ?n=\"tea\" &msg=tea [reference-in-value]\n"},

    // one-pass-chain: each step sets what the next one tests
    {"a counter counting up steps through in one pass", "&c=0\n#top\n(x)\n?c=\"0\" &c=1\n# next\n?c=\"1\" &c=2\n?C=\"2\" &c=3\n?c=\"3\" /#out\n/#top\n#out",
     "4: lines 4-7 each set \"c\" to the value the next one tests, so when the test of line 4 holds, all of them run in the same pass and \"c\" ends at \"3\"; to move one step a pass, "
     "write them the other way round, the last step first: ?C=\"2\" &c=3, then ?c=\"1\" &c=2, then ?c=\"0\" &c=1 [one-pass-chain]\n"},
    {"counting down, a default then its test, and steps of different variables",
     "&c=0\n&a=\n(x)\n?c=\"1\" &c=2\n?c=\"0\" &c=1\n?a=\"\" &a=tea\n?a=\"tea\" !%a%\n?a=\"tea\" &b=1\n?b=\"1\" &a=x", ""},

    // missing-label: the nearest label, letter case aside
    {"a mistyped label", "(a)\n?a=\"x\" /#dinning\n/#kitchen\n#Dining\n#Kitchens\n!x",
     "2: no line is \"#dinning\" (letter case aside): the jump does nothing and the run goes on with the next line; did you mean \"#Dining\", line 4? Otherwise add the label line or fix "
     "the jump [missing-label]\n"
     "3: no line is \"#kitchen\" (letter case aside): the jump does nothing and the run goes on with the next line; did you mean \"#Kitchens\", line 5? Otherwise add the label line or fix "
     "the jump [missing-label]\n"},

    // the fixed findings
    {"no blank between a literal and its command: the command is named, not called no command", "(answer)\n?answer=\"yes\"!Here is tea.",
     "2: no blank after the literal: \"!Here\" is ignored with the operand, and \"is tea.\" is read as the command; put one blank between the closing quote and the command [condition-parse]\n"},
    {"a lone % gets the %% hint", "!100% sure, 50%% off",
     "1: variable \" sure, 50\" is never set, so its reference prints nothing; set it with \"&\" or \"(...)\" first, or check the spelling; a lone \"%\" starts a variable's name: to print \"%\", write \"%%\" [never-set]\n"},

    // the flow of the run
    {"a condition's jump reaches behind its label", "(a)\n(b)\n?a=\"1\" ?b=\"2\" /#b\n$COPYRIGHT\n#b\n!x", ""},
    {"a jump to a missing label goes on", "(a)\n?a=\"1\" /#nowhere\n!x\n/#nowhere\n!y", 
     "2: no line is \"#nowhere\" (letter case aside): the jump does nothing and the run goes on with the next line; add the label line or fix the jump [missing-label]\n"
     "4: no line is \"#nowhere\" (letter case aside): the jump does nothing and the run goes on with the next line; add the label line or fix the jump [missing-label]\n"},
    {"a loop whose only way in is the line it ends on", "start\n!a\n/start",
     "1: label line is no command: a run that reaches it in order ends here silently; write the label as a comment \"#name\" and jump with \"/#name\" [no-command]\n"
     "2: lines 2-3 never run: the run ends at line 1, which is no command, and no jump leads here; remove them, or put a label \"#name\" above and jump to it [unreachable]\n"},
    {"empty script", "", ""},
};

// Comparing whole reports catches extra findings as well as missing or reworded ones; the case
// name labels a failure.
TEST(LintScriptTest, EachCheckReportsItsScripts)
{
    for (const LintCase& c : kLintCases) EXPECT_EQ(Report(c.script), c.report) << c.name;
}

// Both example scripts are run through every check and must produce no findings at all.
TEST(LintScriptTest, TheExampleScriptsReportNothing)
{
    for (const char* name : {"demo.txt", "tea.txt"}) {
        // KIRUNE_SOURCE_DIR gives the root that the examples folder is joined to.
        const std::string script = FileBytes(std::string(KIRUNE_SOURCE_DIR) + "/examples/" + name);
        // A wrong path reads as an empty string, which would otherwise pass silently with an empty
        // report, so the assert stops it here.
        ASSERT_FALSE(script.empty()) << name;
        EXPECT_EQ(Report(script), "") << name;
    }
}

TEST(LintScriptTest, AMillionLinesAndLongChainsTakeLittleTime)
{
    std::string script = "&x=1\n";
    char buffer[64];
    for (int k = 0; k < 333333; ++k) {
        // "%%" in the format writes one "%", so each block's print reads "!%x%". The zero-padded
        // counter keeps every block at 31 characters, well inside the 64-byte buffer.
        std::snprintf(buffer, sizeof buffer, "#l%06d\n?x=\"1\" /#L%06d\n!%%x%%\n", k, k);
        script += buffer;
    }
    for (int k = 0; k < 300000; ++k) script += "?x=x ";
    script += "!deep\n";
    // Nothing separates these tests, so this line carries the one expected condition-parse
    // finding.
    for (int k = 0; k < 300000; ++k) script += "?x=";
    script += "!x\n!";
    for (int k = 0; k < 300000; ++k) script += "%x%";
    script += "\n";

    // steady_clock is monotonic, so a wall-clock change cannot distort the measurement. Only
    // LintScript is timed; building the script stays outside the span.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<LintFinding> findings = LintScript("big.txt", script);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Line, 1000002u);
    EXPECT_EQ(findings[0].Check, "condition-parse");
    EXPECT_LT(seconds, 60.0);  // far below what a search per line or per condition would take
}

// Each test gets its own temporary directory. TearDown first gives locked.txt its permissions
// back, since a mode-0 file left by the permission test could hinder removal. It uses the
// error_code overloads, so a missing locked.txt is ignored rather than thrown.
class RunLintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // Two numbers from random_device are joined into the name, so separate runs are unlikely
        // to pick the same directory.
        dir_ = std::filesystem::temp_directory_path() / ("kirune-lint-" + std::to_string(random()) + std::to_string(random()));
        // create_directory returns false when the path already exists, so a name clash fails the
        // test instead of reusing another run's files.
        ASSERT_TRUE(std::filesystem::create_directory(dir_));
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::permissions(dir_ / "locked.txt", std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(dir_, error);
    }
    // Writes in binary so the bytes land exactly as given, without newline translation. The
    // ofstream is a temporary destroyed at the end of its statement, which closes and flushes the
    // file before the path is returned.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    // Both streams are emptied first, so each call's checks see only that call's output. The
    // return value is RunLint's exit status.
    int Lint(const std::vector<std::string>& paths)
    {
        out_.str("");
        err_.str("");
        return RunLint(paths, out_, err_);
    }

    std::filesystem::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// b is passed twice, but its finding appears once, and a's findings come first although b was
// listed first. The output is sorted by path, then by line, each finding as "PATH:LINE: warning:
// MESSAGE [CHECK]".
TEST_F(RunLintTest, PrintsFindingsSortedByPathThenLine)
{
    const std::string b = Write("b.txt", "hello\n");
    const std::string a = Write("a.txt", "!x\n/#gone\n$CLS now\n");
    // Status 1 means every file was read and at least one finding was printed.
    EXPECT_EQ(Lint({b, a, b}), 1);
    EXPECT_EQ(out_.str(),
              a + ":2: warning: no line is \"#gone\" (letter case aside): the jump does nothing and the run goes on with the next line; add the label line or fix the jump [missing-label]\n" +
              a + ":3: warning: \"$\" line matches no command: reaching it ends the run silently; write \"$CLS\" alone, \"$GAMENAME\" or \"$COPYRIGHT\" right after the \"$\", or start the line with \"#\" to make it a comment [no-command]\n" +
              b + ":1: warning: line is no command: reaching it ends the run silently; start it with \"#\" to make it a comment, or with \"!\" to print it [no-command]\n");
    // Findings go to out_ only; err_ stays empty when every file could be read.
    EXPECT_EQ(err_.str(), "");
}

// An example script and an empty file both give status 0 and leave both streams empty.
TEST_F(RunLintTest, CleanScriptsExitZeroAndPrintNothing)
{
    EXPECT_EQ(Lint({std::string(KIRUNE_SOURCE_DIR) + "/examples/demo.txt", Write("empty.txt", "")}), 0);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "");
}

// A call without paths exits 2 with its message on err_ alone.
TEST_F(RunLintTest, NoPathOrAnUnreadableFileExitsTwo)
{
    EXPECT_EQ(Lint({}), 2);
    EXPECT_EQ(err_.str(), "kirune-run: --lint needs at least one script\n");
    EXPECT_EQ(out_.str(), "");

    // The files that can be read are still checked.
    const std::string missing = (dir_ / "missing.txt").string();
    const std::string bad = Write("bad.txt", "oops\n");
    // The path list holds a missing file, a readable file with a finding, and the directory
    // itself, which cannot be read as a script. The status is 2 even though the readable file's
    // finding alone would give 1.
    EXPECT_EQ(Lint({missing, bad, dir_.string()}), 2);
    // Each unreadable path gets its own "cannot read" line, with the system's error text, in the
    // order the paths were given.
    EXPECT_EQ(err_.str(), "kirune-run: cannot read '" + missing + "': No such file or directory\nkirune-run: cannot read '" + dir_.string() + "': Is a directory\n");
    // The readable file is still checked, and its finding is printed as usual despite the errors.
    EXPECT_EQ(out_.str(), bad + ":1: warning: line is no command: reaching it ends the run silently; start it with \"#\" to make it a comment, or with \"!\" to print it [no-command]\n");

#ifndef _WIN32  // file modes are POSIX's
    // chmod to mode 0 removes every permission bit, so a normal user cannot open the file.
    // TearDown restores the bits so the directory can be removed.
    if (::geteuid() != 0) {  // the superuser reads any file
        const std::string locked = Write("locked.txt", "!x\n");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        // A file that exists but cannot be opened also exits 2, and the error text shows why it
        // could not be read.
        EXPECT_EQ(Lint({locked}), 2);
        EXPECT_EQ(err_.str(), "kirune-run: cannot read '" + locked + "': Permission denied\n");
    }
#endif
}

}  // namespace
}  // namespace kirune
