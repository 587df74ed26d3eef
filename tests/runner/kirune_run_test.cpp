// kirune-run as its users call it: a script, options and standard input in; the transcript,
// standard error and the exit status out.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/encoding.h"
#include "support/headless_fixture.h"

// Declared here because Environment walks it to copy the test's environment, and the terminal test
// passes it unchanged to posix_spawn.
extern char** environ;

namespace kirune {
namespace {

using testing::Player;
using testing::TempDir;

// Status stays -1 until WaitExit sets it. After that it is the exit code, or 128 plus the signal
// number when the runner was killed. Out and Err are read from files only after the runner has
// exited.
struct Outcome {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// How to start the runner: the script's bytes are written to a file, and "{script}" and "{dir}"
// in the arguments stand for its path and its folder.
struct Launch {
    // Tables build a Launch with braces, giving the script and the arguments first. The defaults
    // give an empty standard input that is closed at once and the whole environment.
    Launch(std::string script, std::vector<std::string> args, std::string stdinText = {}, bool keepStdinOpen = false,
           std::vector<std::string> unsetEnv = {})
        : Script(std::move(script)), Args(std::move(args)), Stdin(std::move(stdinText)), KeepStdinOpen(keepStdinOpen), UnsetEnv(std::move(unsetEnv))
    {
    }

    // Written to script.txt in the TempDir on every start. Runs that share one TempDir therefore
    // each replace the file with their own script.
    std::string Script;
    std::vector<std::string> Args;
    std::string Stdin;
    bool KeepStdinOpen;                // the writing end stays open until the runner exits
    std::vector<std::string> UnsetEnv;  // variables removed from the runner's environment
};

// Reads in binary mode, so CR LF pairs and bytes above 0x7f compare exactly as the runner wrote
// them.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Replaces every "{script}", then every "{dir}". For example, "{dir}/x.png" with a TempDir at
// /tmp/d becomes "/tmp/d/x.png". Expected messages go through the same call, so they name the same
// paths the runner was given.
std::string Substitute(std::string text, const TempDir& dir)
{
    const std::pair<std::string, std::string> names[] = {{"{script}", (dir.Path() / "script.txt").string()}, {"{dir}", dir.Path().string()}};
    for (const auto& [name, value] : names) {
        // The search resumes behind the value just inserted, so a value that itself contained the
        // name would not be expanded again.
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) text.replace(at, name.size(), value);
    }
    return text;
}

// The environment without the named variables.
std::vector<std::string> Environment(const std::vector<std::string>& unset)
{
    // Keeps each "NAME=value" entry unless it starts with one of the unset names followed by "=".
    // The rfind from position 0 is a prefix test, so unsetting DISPLAY drops "DISPLAY=x" but keeps
    // "DISPLAYS=x".
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool keep = true;
        for (const std::string& name : unset) keep = keep && text.rfind(name + "=", 0) != 0;
        if (keep) entries.push_back(text);
    }
    return entries;
}

// The runner built beside these tests, or the program KIRUNE_RUN_UNDER_TEST names (another
// build of it, such as the Windows one under Wine).
std::string RunnerUnderTest()
{
    // An empty KIRUNE_RUN_UNDER_TEST counts as unset, and the path compiled in as KIRUNE_RUN is
    // used instead.
    const char* other = std::getenv("KIRUNE_RUN_UNDER_TEST");
    return other != nullptr && *other != '\0' ? other : KIRUNE_RUN;
}

// Starts the runner with standard input on a pipe; stdoutFd is where its standard output goes
// (-1: a file). Returns its process id.
pid_t Start(const Launch& launch, const TempDir& dir, int stdoutFd, int& stdinWriter)
{
    // The script is written before the arguments are substituted, so "{script}" always names a
    // file that exists, even when the script is empty.
    dir.Write("script.txt", launch.Script);
    // The first argument is both argv[0] and the program posix_spawn starts. posix_spawn does not
    // search PATH, so this must be a path.
    std::vector<std::string> args{RunnerUnderTest()};
    for (const std::string& arg : launch.Args) args.push_back(Substitute(arg, dir));
    std::vector<char*> argv;
    // argv and envp point into the strings held by args and env. Both vectors must stay unchanged
    // until posix_spawn returns, and they do, as locals of this function.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = Environment(launch.UnsetEnv);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int input[2];
    // Both pipe ends are close-on-exec, so the runner does not inherit the writing end. If it did,
    // its standard input would never reach end of file. The dup2 onto descriptor 0 gives the child
    // a copy without that flag.
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string outPath = (dir.Path() / "stdout").string();
    const std::string errPath = (dir.Path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    // A given descriptor becomes the runner's standard output. Otherwise the output goes to
    // "stdout" in the TempDir, truncated so that an earlier run's output in a shared folder does
    // not remain.
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error always goes to a file, truncated each start, so Err holds only this run's
    // messages.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns its error number rather than setting errno, which is why strerror takes
    // that value.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (error != 0) throw std::runtime_error(std::string("cannot start kirune-run: ") + std::strerror(error));
    // Small inputs fit in the pipe, so this never waits for the runner.
    if (!launch.Stdin.empty() && ::write(input[1], launch.Stdin.data(), launch.Stdin.size()) != static_cast<ssize_t>(launch.Stdin.size())) {
        throw std::runtime_error("cannot write the runner's input");
    }
    // The caller gets the writing end only when KeepStdinOpen is set. The runner then sees no end
    // of file until after it exits, so a runner that read ahead would wait forever and fail the
    // test.
    stdinWriter = input[1];
    if (!launch.KeepStdinOpen) {
        ::close(stdinWriter);
        stdinWriter = -1;
    }
    return pid;
}

// Retries wait4 when a signal interrupts it. Like a shell, it maps a killed runner to 128 plus the
// signal number, so such a runner never looks like a clean exit. The optional usage receives the
// child's processor times.
int WaitExit(pid_t pid, rusage* usage = nullptr)
{
    int status = 0;
    while (::wait4(pid, &status, 0, usage) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The runner is waited for before either file is read, so both are complete. A kept-open writer is
// closed only after the exit.
Outcome RunRunner(const Launch& launch, const TempDir& dir)
{
    int stdinWriter = -1;
    const pid_t pid = Start(launch, dir, -1, stdinWriter);
    Outcome outcome;
    outcome.Status = WaitExit(pid);
    if (stdinWriter >= 0) ::close(stdinWriter);
    outcome.Out = ReadFile(dir.Path() / "stdout");
    outcome.Err = ReadFile(dir.Path() / "stderr");
    return outcome;
}

// For cases whose expected text names no path: the TempDir lives only for this one call.
Outcome RunRunner(const Launch& launch)
{
    TempDir dir;
    return RunRunner(launch, dir);
}

// out and err may contain "{script}" and "{dir}". These are substituted against the case's own
// TempDir before comparing.
struct RunCase {
    const char* name;
    Launch launch;
    std::string out;
    std::string err;
    int status;
};

// Each case runs in a fresh TempDir, so output files and scripts never leak from one case into the
// next.
void ExpectCases(const std::vector<RunCase>& cases)
{
    for (const RunCase& c : cases) {
        TempDir dir;
        const Outcome outcome = RunRunner(c.launch, dir);
        EXPECT_EQ(outcome.Out, Substitute(c.out, dir)) << c.name;
        EXPECT_EQ(outcome.Err, Substitute(c.err, dir)) << c.name;
        EXPECT_EQ(outcome.Status, c.status) << c.name;
    }
}

// The same cases with --quiet, for the tables that are not about the line saying why the run
// stopped (--lint takes no such option).
void ExpectQuietCases(std::vector<RunCase> cases)
{
    for (RunCase& c : cases) {
        // "--quiet" goes in front of every other argument, so it comes before any "--" and is
        // still read as an option. Rows with "--lint" are left as they are, since lint rejects
        // other options, as its own row shows.
        if (std::find(c.launch.Args.begin(), c.launch.Args.end(), "--lint") == c.launch.Args.end()) c.launch.Args.insert(c.launch.Args.begin(), "--quiet");
    }
    ExpectCases(cases);
}

const std::string kBanner = std::string(BannerText) + "\n";
// Usage errors print this line after their message; those cases expect status 2.
const std::string kTryHelp = "Try 'kirune-run --help' for more information.\n";

// The transcript on standard output is UTF-8. A clear prints a form feed on its own line. A byte
// that starts no character, or a lone lead byte, shows as U+FFFD. The "clear ends a non-empty row"
// row exits 3 because the condition's input is never answered.
TEST(KiruneRunTest, TranscriptRules)
{
    ExpectQuietCases({
        {"a print line", {"!Hello", {"{script}"}}, "Hello\n", "", 0},
        {"double-byte text", {"!\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd", {"{script}"}}, "こんにちは\n", "", 0},
        {"a full row wraps, then the line breaks", {"!" + std::string(64, 'x') + "\n!end", {"{script}"}}, std::string(64, 'x') + "\n\nend\n", "", 0},
        {"a double-byte character at column 63 goes to the next row", {"!" + std::string(63, 'a') + "\x82\xa0z", {"{script}"}},
         std::string(63, 'a') + "\nあz\n", "", 0},
        {"clear screens", {"!a\n$cls\n!b\n$CLS\n$cls\n", {"{script}"}}, "a\n\f\nb\n\f\n\f\n", "", 0},
        {"a clear ends a non-empty row", {"?a=b (x)\n$cls\n!end", {"{script}"}}, "?\n\f\nend\n", "", 3},
        {"input echo", {"(name)\n!Hi %name%", {"--input", "Taro", "{script}"}}, "?Taro\nHi Taro\n", "", 0},
        {"typed text converts to code page 932, ? where it cannot", {"(a)\n!%a%", {"--input", "日本é€", "{script}"}}, "?日本??\n日本??\n", "", 0},
        {"lone lead byte, unassigned pair, bytes that start nothing",
         {"!ab\x82\n!\x85\x40z\n!\x80\xa0\xfd\xfe\xff", {"{script}"}}, "ab\uFFFD\n\uFFFD@z\n\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\n", "", 0},
        {"banner", {"$COPYRIGHT\n!never", {"{script}"}}, kBanner, "", 0},
        {"nothing printed", {"&a=1", {"{script}"}}, "", "", 0},
    });
}

// The statuses seen here: 0 when the run ends, the window closes, or the run rests with no field
// open. 1 when an output file cannot be written or lint finds something. 2 for usage errors and
// unreadable scripts. 3 when the run waits for input with none left. 4 when --max-lines stops it.
TEST(KiruneRunTest, ExitStatusesAndMessages)
{
    ExpectQuietCases({
        {"the script finishes", {"!a", {"{script}"}}, "a\n", "", 0},
        {"rests with no field open", {"!a\nhello\n!never", {"{script}"}}, "a\n", "", 0},
        {"the window closes", {"#top\n/#top", {"--at", "500", "close", "{script}"}}, "", "", 0},
        {"waits for input, none left", {"!a\n(x)\n!never", {"{script}"}}, "a\n?\n", "", 3},
        {"stopped by --max-lines", {"#top\n/#top", {"--max-lines", "7", "{script}"}}, "", "", 4},
        {"no such script", {"", {"{dir}/missing.txt"}}, "", "kirune-run: cannot read '{dir}/missing.txt': No such file or directory\n", 2},
        {"a directory", {"", {"{dir}"}}, "", "kirune-run: cannot read '{dir}': Is a directory\n", 2},
        // Opens, then fails to read: no built-in script is played instead.
        {"unreadable after opening", {"", {"/proc/self/mem"}}, "", "kirune-run: cannot read '/proc/self/mem': it opens, but reading it failed\n", 2},
        {"the PNG cannot be written", {"!a", {"--png", "{dir}/no/such/x.png", "{script}"}}, "a\n",
         "kirune-run: cannot write '{dir}/no/such/x.png': No such file or directory\n", 1},
        {"no script", {"", {}}, "", "kirune-run: no script file given\n" + kTryHelp, 2},
        {"two scripts", {"", {"{script}", "other"}}, "", "kirune-run: more than one script file given ('{script}', 'other')\n" + kTryHelp, 2},
        {"unknown option", {"", {"--fast", "{script}"}}, "", "kirune-run: unknown option '--fast'\n" + kTryHelp, 2},
        {"missing value", {"", {"{script}", "--png"}}, "", "kirune-run: option '--png' needs a value\n" + kTryHelp, 2},
        {"bad line count", {"", {"--max-lines", "-1", "{script}"}}, "", "kirune-run: --max-lines: '-1' is not a number of lines\n" + kTryHelp, 2},
        {"bad time", {"", {"--at", "1e3", "close", "{script}"}}, "", "kirune-run: --at: '1e3' is not a time in milliseconds\n" + kTryHelp, 2},
        {"time past the clock", {"", {"--at", "4294967296", "close", "{script}"}}, "",
         "kirune-run: --at: '4294967296' is not a time in milliseconds\n" + kTryHelp, 2},
        {"bad action", {"", {"--at", "5", "type", "{script}"}}, "",
         "kirune-run: --at: 'type' is none of type:TEXT, close, press:KEY, release:KEY, key:KEY, wheel:N\n" + kTryHelp, 2},
        {"--at in a window", {"", {"--window", "--at", "5", "close", "{script}"}}, "",
         "kirune-run: --at does not apply with --window: use the keyboard\n" + kTryHelp, 2},
        {"--png with --window", {"", {"--window", "--png", "x.png", "{script}"}}, "", "kirune-run: --png does not apply with --window\n" + kTryHelp, 2},
        {"--input with --window", {"", {"--window", "--input", "x", "{script}"}}, "",
         "kirune-run: --input does not apply with --window: type into the window\n" + kTryHelp, 2},
        {"--scale without --window", {"", {"--scale", "2", "{script}"}}, "", "kirune-run: --scale applies only with --window\n" + kTryHelp, 2},
        {"bad scale", {"", {"--window", "--scale", "0", "{script}"}}, "", "kirune-run: --scale: '0' is not a scale from 1 to 16\n" + kTryHelp, 2},
        {"-- ends the options", {"!a", {"--", "{script}"}}, "a\n", "", 0},
        {"--name=value", {"(x)\n!%x%", {"--input=-v", "--max-lines=3", "{script}"}}, "?-v\n-v\n", "", 0},
        {"version and license", {"", {"--version", "--bogus"}}, "kirune-run 0.01\nLicense: GPL-3.0-or-later\n", "", 0},
        {"lint finds nothing", {"!a", {"--lint", "{script}"}}, "", "", 0},
        {"lint finds a line that is no command", {"!a\nhello", {"--lint", "{script}"}},
         "{script}:2: warning: line is no command: reaching it ends the run silently; start it with \"#\" to make it a comment, or with \"!\" to "
         "print it [no-command]\n",
         "", 1},
        {"lint takes no other option", {"!a", {"--lint", "--state", "{script}"}}, "", "kirune-run: --lint takes only script paths and --no-check CHECK, not '--state'\n", 2},
        {"lint leaves out a check", {"!a\nhello", {"--lint", "--no-check", "no-command", "{script}"}}, "", "", 0},
        {"lint knows its checks", {"!a", {"--lint", "--no-check=nothing", "{script}"}}, "", "kirune-run: --no-check: 'nothing' is no check's name\n", 2},
    });
    // Only the first line of the help text is fixed; the rest may change without failing the test.
    const Outcome help = RunRunner({"", {"-h"}});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("Usage: kirune-run [OPTIONS] SCRIPT\n", 0), 0u) << help.Out;
    EXPECT_EQ(help.Err, "");
}

// Six modes times three unreadable paths give 18 runs. Each must exit 2 with the same one-line
// message and print nothing on standard output.
TEST(KiruneRunTest, AScriptThatCannotBeReadGivesOneMessageAndStatusInEveryMode)
{
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--realtime"}, {"--explore", "3"}, {"--lint"}, {"--coverage", "{dir}/c.info"}, {"--convert", "{dir}/out.txt"},
    };
    const std::pair<std::string, std::string> scripts[] = {
        {"{dir}/missing.txt", "No such file or directory"},
        {"{dir}", "Is a directory"},
        {"/proc/self/mem", "it opens, but reading it failed"},
    };
    for (const auto& mode : modes) {
        for (const auto& [path, reason] : scripts) {
            std::vector<std::string> args = mode;
            // --convert reads its first path; the other modes take the script last.
            if (!mode.empty() && mode[0] == "--convert") args.insert(args.begin() + 1, path);
            else args.push_back(path);
            TempDir dir;
            const Outcome outcome = RunRunner({"", args}, dir);
            // Names each run by its mode and path, since all 18 share this loop.
            const std::string name = (mode.empty() ? std::string("a run") : mode[0]) + " of " + path;
            EXPECT_EQ(outcome.Status, 2) << name;
            EXPECT_EQ(outcome.Err, Substitute("kirune-run: cannot read '" + path + "': " + reason + "\n", dir)) << name;
            EXPECT_EQ(outcome.Out, "") << name;
        }
    }
}

TEST(KiruneRunTest, AUtf8ScriptPlaysAsItsBytesSayAfterOneNote)
{
    // "こんにちは" in UTF-8: 15 bytes that the player reads as code page 932, as it always has.
    const std::string utf8 = "!\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\n!\xe4\xb8\x96\n";
    // The note repeats the script's path and suggests a convert command that writes
    // script-sjis.txt beside it. Substitute fills in both paths.
    const std::string note = "kirune-run: '{script}' looks like UTF-8, not Shift-JIS: it plays as its bytes say, so its text beyond ASCII shows garbled; convert it with: "
                             "kirune-run --convert {script} {dir}/script-sjis.txt\n";
    TempDir dir;
    const Outcome run = RunRunner({utf8, {"--quiet", "{script}"}}, dir);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, Substitute(note, dir));
    // The 15 bytes after "!" are expected to decode as code page 932, and so is the second line.
    // This proves the runner plays the bytes unchanged rather than converting them.
    EXPECT_EQ(run.Out, Cp932ToUtf8(utf8.substr(1, 15)) + "\n" + Cp932ToUtf8("\xe4\xb8\x96") + "\n");
    // The same TempDir is reused, so the note's paths match. Exploration must give the same note
    // too.
    const Outcome explored = RunRunner({utf8, {"--explore", "5", "{script}"}}, dir);
    EXPECT_EQ(explored.Err, Substitute(note, dir));
    // Shift-JIS text, and ASCII alone, give no note.
    for (const std::string& script : {std::string("!\x82\xb1\x82\xf1\n"), std::string("!plain\n")}) EXPECT_EQ(RunRunner({script, {"--quiet", "{script}"}}, dir).Err, "");
}

// The runner reads UTF-8 and writes Shift-JIS with CR LF line ends. On any error it writes nothing
// and leaves an existing OUT as it was. It replaces an existing OUT only when that file is already
// a Shift-JIS script.
TEST(KiruneRunTest, ConvertWritesShiftJisWithCrLfOrNothing)
{
    struct ConvertCase {
        const char* name;
        std::string in;
        std::optional<std::string> existing;  // OUT before
        int status;
        std::string err;
        std::optional<std::string> out;  // OUT after; nothing: it does not exist
    };
    // A file that starts with the eight PNG signature bytes. The rows check that --convert refuses
    // to write over it and leaves its bytes unchanged.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
    // The error positions count characters, not bytes, from 1. In "!\xf0\x9f\x98\x80 and
    // \xc3\xa9", the four-byte character is column 2, " and " takes columns 3 to 7, and the last
    // character is column 8.
    const ConvertCase cases[] = {
        {"mark, LF, CR LF, no break at the end", "\xef\xbb\xbf!\xe3\x81\x82\n!\xe2\x91\xa0 \xef\xbd\x9e\r\n&a=b", std::nullopt, 0, "",
         std::string("!\x82\xa0\r\n!\x87\x40 \x81\x60\r\n&a=b\r\n")},
        {"characters Shift-JIS cannot hold", "!caf\xc3\xa9\n!ok\n!\xf0\x9f\x98\x80 and \xc3\xa9", std::nullopt, 1,
         "kirune-run: {dir}/in.txt:1:5: \"\xc3\xa9\" (U+00E9) has no Shift-JIS form; replace it\n"
         "kirune-run: {dir}/in.txt:3:2: \"\xf0\x9f\x98\x80\" (U+01F600) has no Shift-JIS form; replace it\n"
         "kirune-run: {dir}/in.txt:3:8: \"\xc3\xa9\" (U+00E9) has no Shift-JIS form; replace it\n"
         "kirune-run: 3 characters cannot be written in Shift-JIS: nothing is written to '{dir}/out.txt'\n",
         std::nullopt},
        {"a file that is Shift-JIS already", "!\x82\xa0\n", std::nullopt, 1,
         "kirune-run: {dir}/in.txt:1:2: the byte 0x82 starts no UTF-8 character: the file is not UTF-8 (is it Shift-JIS already?); nothing is written\n", std::nullopt},
        {"over a PNG", "!a\n", png, 2, "kirune-run: '{dir}/out.txt' exists and is not a Shift-JIS script: it is left alone; name another file or remove it first\n", png},
        {"over a UTF-8 file", "!a\n", std::string("!\xe3\x81\x82\n"), 2,
         "kirune-run: '{dir}/out.txt' exists and is not a Shift-JIS script: it is left alone; name another file or remove it first\n", std::string("!\xe3\x81\x82\n")},
        {"over a Shift-JIS script", "!a\n", std::string("!\x82\xa0\r\n"), 0, "", std::string("!a\r\n")},
    };
    // Each case starts in its own TempDir. OUT is written first only when the case has an earlier
    // file.
    for (const ConvertCase& c : cases) {
        TempDir dir;
        dir.Write("in.txt", c.in);
        if (c.existing) dir.Write("out.txt", *c.existing);
        const Outcome outcome = RunRunner({"", {"--convert", "{dir}/in.txt", "{dir}/out.txt"}}, dir);
        EXPECT_EQ(outcome.Status, c.status) << c.name;
        EXPECT_EQ(outcome.Err, Substitute(c.err, dir)) << c.name;
        EXPECT_EQ(outcome.Out, "") << c.name;
        const std::filesystem::path out = dir.Path() / "out.txt";
        // A case without an expected OUT requires that no file exists afterwards, so a refused
        // convert must not leave even an empty file.
        EXPECT_EQ(std::filesystem::exists(out), c.out.has_value()) << c.name;
        if (c.out) {
            EXPECT_EQ(ReadFile(out), *c.out) << c.name;
        }
    }
    // A single path is a usage error followed by the help line. An option after --convert is
    // rejected without that line.
    ExpectCases({
        {"--convert needs two paths", {"", {"--convert", "{script}"}}, "", "kirune-run: --convert needs two paths: the UTF-8 script to read and the file to write\n" + kTryHelp, 2},
        {"--convert takes no option", {"", {"--convert", "--quiet", "{script}", "x"}}, "", "kirune-run: --convert takes only the two paths IN and OUT, not '--quiet'\n", 2},
    });
}

// Answers from --input are used first, in order, then lines of standard input. A CR LF ends a line
// like LF does ("3\r\n" gives "3"), and lines left after the run are never read.
TEST(KiruneRunTest, InputFromOptionsThenStandardInput)
{
    ExpectQuietCases({
        {"--input first, then lines of standard input; the rest is ignored",
         {"(a)\n(b)\n(c)\n!%a%%b%%c%", {"--input", "1", "--input", "2", "{script}"}, "3\r\nleft over\n"}, "?1\n?2\n?3\n123\n", "", 0},
        {"a last line without its line end", {"(a)\n!%a%", {"{script}"}, "x"}, "?x\nx\n", "", 0},
        {"an empty line is an input", {"(a)\n![%a%]", {"{script}"}, "\n"}, "?\n[]\n", "", 0},
        {"both used up", {"(a)\n(b)\n!never", {"--input", "x", "{script}"}, ""}, "?x\n?\n", "", 3},
        {"standard input in UTF-8", {"(a)", {"{script}"}, "太郎\n"}, "?太郎\n", "", 0},
        // The condition's field stays open while the run goes on; it is answered at the rest.
        {"a field opened by a condition is answered at rest", {"?a=b (x)\n!abc\n!%x%", {"--input", "Y", "{script}"}}, "?abc\n\nY\n", "", 0},
        // Read only when needed: one line is taken from a pipe that never ends.
        {"standard input is not read ahead", {"(a)\n!%a%", {"{script}"}, "x\n", true}, "?x\nx\n", "", 0},
        {"nothing is read when nothing is asked", {"!a", {"{script}"}, "", true}, "a\n", "", 0},
    });
}

// --state writes its lines to standard error: caption, title, the last line run, then each
// variable in the order it was first set. "&B=3" changes b rather than adding a variable, so b
// keeps its place and shows the last value, 3.
TEST(KiruneRunTest, StateAfterTheRun)
{
    ExpectQuietCases({
        {"caption, title, line and variables in the order of first setting",
         {"$GAMENAME \"\x8e\x84\x82\xcc\x97\xb7\"\n&b=2\n&a=1\n&B=3\n(name)", {"--state", "--input", "太郎", "{script}"}}, "?太郎\n",
         "caption: 私の旅\ntitle: 私の旅\nline: 5\nvar b=3\nvar a=1\nvar name=太郎\n", 0},
        {"state at a stop", {"&n=0\n#top\n&n=1\n/#top", {"--state", "--max-lines", "4", "{script}"}}, "",
         "caption: Kirune Version 0.01\ntitle: Kirune\nline: 2\nvar n=1\n", 4},
    });
}

// Each --at takes a time in milliseconds on the virtual clock and an action. --state shows where
// the run was when it ended, which places each action among the lines.
TEST(KiruneRunTest, TimedActions)
{
    ExpectQuietCases({
        // Enter comes in the pause after "e": the echo prints there and arms the timer, whose
        // tick in the pause after "f" runs "!abcdef" a second time.
        {"Enter in the middle of a print after a conditional input",
         {"?a=b (ans)\n!abcdef\n!skipped\n!end", {"--state", "--at", "300", "type:X", "{script}"}}, "?abcdeX\nfabcdef\n\nend\n",
         "caption: Kirune Version 0.01\ntitle: Kirune\nline: 4\nvar ans=X\n", 0},
        // The close is refused during the print and carried out by the next tick, before "!next".
        {"a close during a print", {"&x=1\n!abcdef\n!next", {"--state", "--at", "100", "close", "{script}"}}, "abcdef\n",
         "caption: Kirune Version 0.01\ntitle: Kirune\nline: 2\nvar x=1\n", 0},
        // Equal times keep their order; the close comes in the echo's first pause.
        {"equal times", {"(a)\n!after", {"--state", "--at", "100", "type:X", "--at", "100", "close", "{script}"}}, "?X\n",
         "caption: Kirune Version 0.01\ntitle: Kirune\nline: 1\nvar a=X\n", 0},
        // The prompt's pause ends with its pump at 61, before the field opens.
        {"typing at a pause's last millisecond reaches no field", {"(v)", {"--at", "61", "type:X", "{script}"}}, "?\n", "", 3},
        {"typing a millisecond later", {"(v)", {"--at", "62", "type:X", "{script}"}}, "?X\n", "", 0},
        {"typing into no field is dropped", {"!abc\n(x)", {"--at", "20", "type:early", "{script}"}}, "abc\n?\n", "", 3},
        {"the run waits for a timed action", {"(a)", {"--at", "5000", "type:late", "{script}"}}, "?late\n", "", 0},
        {"input at rest comes before a timed action", {"(a)\n(b)", {"--input", "1", "--at", "5000", "type:2", "{script}"}}, "?1\n?2\n", "", 0},
    });
}

TEST(KiruneRunTest, MaxLines)
{
    ExpectCases({
        {"a loop stops before line N + 1", {"#top\n!x\n/#top", {"--max-lines", "5", "{script}"}}, "x\nx\n",
         "kirune-run: stopped after 5 lines (--max-lines 5), before line 2 (\"!x\")\n", 4},
        {"a condition's command is part of its line", {"?a=b !x\n!y", {"--max-lines", "1", "{script}"}}, "x\n",
         "kirune-run: stopped after 1 lines (--max-lines 1), before line 2 (\"!y\")\n", 4},
        {"a run that ends within N lines", {"!a\n!b", {"--max-lines", "2", "{script}"}}, "a\nb\n", "kirune-run: the run ended after the last line, line 2\n", 0},
        {"the tick that carries out a close runs no line", {"!abcdef\n!next", {"--max-lines", "1", "--at", "100", "close", "{script}"}}, "abcdef\n", "kirune-run: the run ended: the window was closed\n", 0},
        {"a run that rests within N lines", {"(a)", {"--max-lines", "1", "{script}"}}, "?\n", "kirune-run: the run waits for input at line 1 (\"(a)\") and no input is left\n", 3},
        {"a million by default", {"#top\n/#top", {"{script}"}}, "", "kirune-run: stopped after 1000000 lines (--max-lines 1000000), before line 2 (\"/#top\")\n", 4},
        // A close after more than a million ticks.
        {"0 means no limit", {"#top\n/#top", {"--max-lines", "0", "--at", "10000100", "close", "{script}"}}, "", "kirune-run: the run ended: the window was closed\n", 0},
    });
}

// The picture as the PNG file holds it, one byte a pixel (0 or 255).
std::vector<std::uint8_t> ReadPng(const std::string& path, int& width, int& height)
{
    // libpng's simplified reader requires the struct zeroed and its version set before begin_read.
    // Setting format to GRAY before finish_read makes libpng convert to one byte per pixel.
    // PNG_IMAGE_SIZE then sizes the buffer for that format, and a row stride of 0 means packed
    // rows.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) throw std::runtime_error(image.message);
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) throw std::runtime_error(image.message);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

// The expected picture comes from a headless Player run of the same script. Composite is that
// picture with the open field drawn over it.
TEST(KiruneRunTest, PngIsTheHeadlessPictureWithTheOpenField)
{
    // Japanese text, a scroll, and a run resting at a prompt: the open field hides the cursor.
    std::string script = "!\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd abc\n";
    for (int i = 0; i < 25; ++i) script += "!line " + std::to_string(i) + "\n";
    script += "(name)\n";

    Player player;
    player.Create(script);
    player.Run();
    ASSERT_TRUE(player.Form1->Edit1.Visible());
    const TBitmap expected = player.Backend.Composite();
    // The composite must differ from the bare picture. Otherwise matching it would not show that
    // the PNG includes the field.
    ASSERT_FALSE(expected == *player.Backend.Picture());

    TempDir out;
    const std::string png = (out.Path() / "shot.png").string();
    const Outcome outcome = RunRunner({script, {"--png", png, "{script}"}});
    // Status 3: the run rests at "(name)" with no answer left.
    EXPECT_EQ(outcome.Status, 3);
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> pixels = ReadPng(png, width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are stored row by row, so (x, y) is at y * width + x. Each must be pure black
            // or white, and white exactly where the expected picture is clWhite.
            const std::uint8_t level = pixels[static_cast<std::size_t>(y * width + x)];
            EXPECT_TRUE(level == 0 || level == 255) << x << "," << y;
            differing += (level == 255) != (expected.Pixel(x, y) == clWhite);
        }
    }
    EXPECT_EQ(differing, 0);
}

// Runs an ImageMagick command and returns its standard output; fails the test with the reason
// when ImageMagick cannot run.
std::string Magick(const std::string& command)
{
    // Standard error is folded into the output, so a failing command's message reaches the
    // exception text. Any nonzero status from pclose, including a shell that cannot find the
    // program, counts as a failure.
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot start ImageMagick: " + command);
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, so the whole output is collected before pclose waits for the
    // command.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0) throw std::runtime_error("ImageMagick failed (is it installed?): " + command + ": " + out);
    return out;
}

// Width and Height end up holding the values of the last frame read.
struct GifFrames {
    std::vector<int> Delays;  // hundredths
    int Width = 0;
    int Height = 0;
};

GifFrames ReadGifFrames(const std::string& gif)
{
    GifFrames frames;
    // identify prints one line per frame: the delay in hundredths of a second, the width and the
    // height. Reading stops at the first line that does not parse as three numbers.
    std::istringstream lines(Magick("identify -format '%T %W %H\\n' '" + gif + "'"));
    int delay = 0;
    while (lines >> delay >> frames.Width >> frames.Height) frames.Delays.push_back(delay);
    return frames;
}

// The last frame of a GIF as it shows, one byte a pixel.
std::string LastFrameGrey(const std::string& gif)
{
    // -coalesce turns each frame into a whole picture, and "-delete 0--2" removes all but the
    // last. The raw 8-bit grey output can then be compared byte for byte with the PNG converted
    // the same way.
    return Magick("convert '" + gif + "' -coalesce -delete 0--2 -depth 8 gray:-");
}

// The same script and answers are first played in process. The virtual time at which that run
// rests is the total the GIF's delays must add up to.
TEST(KiruneRunTest, RecordingHasAFrameForEachChangeTimedByTheVirtualClock)
{
    struct RecordCase {
        const char* name;
        std::string script;
        std::vector<std::string> answers;
        // -1 skips the frame count check for runs whose frames depend on typing and echo timing.
        int frames;  // -1: not checked
    };
    const RecordCase cases[] = {
        // The cursor at the start, "a", "ab", then the line break moves the cursor.
        {"two bytes", "!ab\n", {}, 4},
        // The field opens, shows the answer typed, closes; the echo and the greeting print.
        {"an answer", "!Name?\n(n)\n!Hi %n%\n", {"Bob"}, -1},
        {"waiting at a prompt", "!Name?\n(n)\n", {}, -1},
    };
    for (const RecordCase& c : cases) {
        Player player;
        player.Create(c.script);
        player.Answer(c.answers);
        player.Run();
        // Read after Run has come to rest, so this is the run's whole length on the virtual clock.
        const std::uint32_t virtualTime = player.Now();

        TempDir dir;
        const std::string gif = (dir.Path() / "run.gif").string();
        const std::string png = (dir.Path() / "run.png").string();
        std::vector<std::string> args{"--quiet", "--record", gif, "--png", png};
        for (const std::string& answer : c.answers) args.insert(args.end(), {"--input", answer});
        args.push_back("{script}");
        const Outcome outcome = RunRunner({c.script, args}, dir);
        // 0 for a run that ends, 3 for one left waiting at the prompt with no answer.
        EXPECT_TRUE(outcome.Status == 0 || outcome.Status == 3) << c.name << ": " << outcome.Err;

        // Magick throws when ImageMagick cannot run. The catch turns that into a failure naming
        // the case.
        try {
            const GifFrames frames = ReadGifFrames(gif);
            ASSERT_FALSE(frames.Delays.empty()) << c.name;
            EXPECT_EQ(frames.Width, 640) << c.name;
            EXPECT_EQ(frames.Height, 480) << c.name;
            if (c.frames >= 0) {
                EXPECT_EQ(static_cast<int>(frames.Delays.size()), c.frames) << c.name;
            }
            // The delays are summed and compared with the run's time rounded to the nearest
            // hundredth. For example, 1234 ms gives (1234 + 5) / 10 = 123 and 1235 ms gives 124.
            int total = 0;
            for (const int delay : frames.Delays) total += delay;
            // GIF counts hundredths: the run's time to the nearest one.
            EXPECT_EQ(total, static_cast<int>((virtualTime + 5) / 10)) << c.name;
            EXPECT_EQ(LastFrameGrey(gif), Magick("convert '" + png + "' -depth 8 gray:-")) << c.name;
        } catch (const std::exception& error) {
            FAIL() << c.name << ": " << error.what();
        }
    }
}

// At scale 2, the 640 by 480 picture records as 1280 by 960 frames. The PNG keeps the picture's
// own size, so it is scaled with the point filter, which copies pixels without smoothing, before
// the comparison.
TEST(KiruneRunTest, RecordingAtAScale)
{
    TempDir dir;
    const std::string gif = (dir.Path() / "run.gif").string();
    const std::string png = (dir.Path() / "run.png").string();
    const Outcome outcome = RunRunner({"!scaled\n", {"--quiet", "--record", gif, "--scale", "2", "--png", png, "{script}"}}, dir);
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    try {
        const GifFrames frames = ReadGifFrames(gif);
        EXPECT_EQ(frames.Width, 1280);
        EXPECT_EQ(frames.Height, 960);
        // Each pixel of the picture is a 2 x 2 block.
        EXPECT_EQ(LastFrameGrey(gif), Magick("convert '" + png + "' -filter point -scale 200% -depth 8 gray:-"));
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
}

// A run on the virtual clock fixes the expected transcript. The real-clock run's standard output
// goes to a pipe this test reads as the bytes arrive.
TEST(KiruneRunTest, RealtimeWritesEachCharacterAsItIsTypedWithoutSpinning)
{
    // The same transcript as on the virtual clock, lone lead byte included; each character
    // arrives as it is typed, 51 ms after the one before.
    const std::string script = "!a\x82\xa0" "b\x82\n!\x85\x40";
    const Outcome virtualRun = RunRunner({script, {"{script}"}});
    ASSERT_EQ(virtualRun.Out, "aあb\uFFFD\n\uFFFD@\n");

    TempDir dir;
    int pipeFds[2];
    // The child gets the writing end through dup2 in Start. The parent closes its own copy at
    // once, so read returns 0 when the runner exits.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    int stdinWriter = -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start({script, {"--realtime", "{script}"}}, dir, pipeFds[1], stdinWriter);
    ::close(pipeFds[1]);
    std::string out;
    std::vector<std::pair<std::string, double>> arrivals;  // each chunk and its time in ms
    char buffer[256];
    while (true) {
        // Each piece is timed as it arrives; a read of 0 or an error ends the loop.
        const ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        arrivals.emplace_back(std::string(buffer, static_cast<std::size_t>(count)), ms);
        out.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeFds[0]);
    // Filled by wait4 in WaitExit with the runner's user and system processor time.
    rusage usage{};
    EXPECT_EQ(WaitExit(pid, &usage), 0);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(out, virtualRun.Out);

    // Bytes: a at 10, the two halves of あ at 61 and 112, b at 163, the lead byte at 214, the
    // break at 265; the next line from 275 to its break at 377. Written as they come, the
    // characters reach the pipe in several pieces, the first of them long before the end.
    EXPECT_GE(arrivals.size(), 3u);
    // Three checks: at least three pieces arrive, the first comes more than 150 ms before the end,
    // and the whole run takes at least 370 ms.
    ASSERT_FALSE(arrivals.empty());
    EXPECT_LT(arrivals.front().second, wall - 150);
    EXPECT_GE(wall, 370);
    // Sleeping, not polling: well under a tenth of the time on the processor.
    const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    EXPECT_LT(cpu, wall / 10) << "cpu " << cpu << " ms of " << wall << " ms";
}

TEST(KiruneRunTest, RealtimeInATerminalShowsEachAnswerOnce)
{
    // The runner on a terminal, as a user starts it: standard input and output on one pseudo
    // terminal whose echo is on, so that the terminal itself shows each answer as it is typed.
    TempDir dir;
    dir.Write("script.txt", "(name)\n!Hi %name%\n");
    int master = -1;
    int slave = -1;
    // openpty gives a terminal pair whose default settings echo what is typed. The runner's
    // standard input and output both go to the slave side.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    std::vector<std::string> args{RunnerUnderTest(), "--quiet", "--realtime", (dir.Path() / "script.txt").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    // The child closes the master, so only the test holds it.
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);

    // Reads what the terminal shows until `until` has appeared or the runner has gone.
    std::string shown;
    // Polls once a second until the text appears, the read fails or 20 seconds pass; a poll
    // timeout just loops back to check the deadline. Text collects in `shown` across calls, so a
    // later call may find its target already there.
    auto readUntil = [&](const std::string& until) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shown.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 1000) <= 0) continue;
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(got));
        }
    };
    // Typing starts only after the prompt shows, so the answer arrives once the field is open.
    readUntil("?");
    ASSERT_EQ(::write(master, "Taro\n", 5), 5);
    readUntil("Hi Taro");
    // Waits for the line break after the greeting as well, so the comparison sees the whole last
    // line.
    readUntil("Hi Taro\r\n");
    EXPECT_EQ(WaitExit(pid), 0);
    ::close(master);
    // The terminal turns each line break into CR LF.
    EXPECT_EQ(shown, "?Taro\r\nHi Taro\r\n");

    // Piped, the answer shows nowhere else: the transcript echoes it, as it always has.
    const Outcome piped = RunRunner({"(name)\n!Hi %name%\n", {"--quiet", "--realtime", "{script}"}, "Taro\n"});
    // Through a pipe there is no terminal echo, so the transcript's own echo of the answer is the
    // only copy.
    EXPECT_EQ(piped.Out, "?Taro\nHi Taro\n");
}

// Without --quiet, each way a run ends gives one line on standard error naming the line and the
// reason. The "waiting for input" row shows the line text with its surrounding blanks trimmed.
TEST(KiruneRunTest, StopLineSaysWhereAndWhy)
{
    ExpectCases({
        {"a line that is no command", {"!a\nPress Enter to continue\n!b", {"{script}"}}, "a\n",
         "kirune-run: the run stopped for good at line 2 (\"Press Enter to continue\"): the line is no command; start it with \"!\" to print it, or with "
         "\"#\" to make it a comment\n",
         0},
        {"the banner", {"!a\n$copyright now\n!b", {"{script}"}}, "a\n" + kBanner, "kirune-run: the run ended at line 2 with the banner ($COPYRIGHT)\n", 0},
        {"past the last line", {"!a\n# end", {"{script}"}}, "a\n", "kirune-run: the run ended after the last line, line 2\n", 0},
        {"an empty script", {"", {"{script}"}}, "", "kirune-run: the run ended at once: the script has no lines\n", 0},
        {"waiting for input", {"!a\n  (name)  \n!b", {"{script}"}}, "a\n?\n", "kirune-run: the run waits for input at line 2 (\"(name)\") and no input is left\n", 3},
        {"the line limit", {"#top\n/#top", {"--max-lines", "3", "{script}"}}, "", "kirune-run: stopped after 3 lines (--max-lines 3), before line 2 (\"/#top\")\n", 4},
        {"the window closed", {"#top\n/#top", {"--at", "500", "close", "{script}"}}, "", "kirune-run: the run ended: the window was closed\n", 0},
        {"the window closed after the run came to rest", {"!a\nhello", {"--at", "5000", "close", "{script}"}}, "a\n",
         "kirune-run: the run stopped for good at line 2 (\"hello\"): the line is no command; start it with \"!\" to print it, or with \"#\" to make it a comment\n", 0},
        {"the window closed while waiting for input", {"(a)", {"--at", "5000", "close", "{script}"}}, "?\n", "kirune-run: the run ended: the window was closed\n", 0},
        {"on the real clock", {"!a", {"--realtime", "{script}"}}, "a\n", "kirune-run: the run ended after the last line, line 1\n", 0},
        {"--quiet", {"!a\nhello", {"--quiet", "{script}"}}, "a\n", "", 0},
    });
}

// The report with every ": note: N of M playthroughs" turned into ": note: some playthroughs".
std::string WithoutPlaythroughCounts(const std::string& report)
{
    const std::string note = ": note: ";
    const std::string tail = " playthroughs";
    std::string out;
    std::size_t from = 0;
    // Each pass copies the text up to and including ": note: " and moves `from` past it.
    for (std::size_t at = report.find(note); at != std::string::npos; at = report.find(note, from)) {
        out.append(report, from, at + note.size() - from);
        from = at + note.size();
        std::size_t i = from;
        // Advances the shared index over a run of digits, and is true only when at least one digit
        // was there.
        const auto digits = [&] {
            const std::size_t start = i;
            while (i < report.size() && report[i] >= '0' && report[i] <= '9') ++i;
            return i > start;
        };
        // The comma expression skips " of " before reading the second number. If any test fails,
        // `from` stays right after the note, so the unmatched text is copied as it stands on the
        // next pass.
        if (digits() && report.compare(i, 4, " of ") == 0 && (i += 4, digits()) && report.compare(i, tail.size(), tail) == 0) {
            out += "some playthroughs";
            from = i + tail.size();
        }
    }
    // Copies whatever follows the last note.
    out.append(report, from, std::string::npos);
    return out;
}

// The report goes to standard output with paths in it and nothing on standard error. The rows with
// a dead end or a loop stopped by the line limit exit 1; the others exit 0.
TEST(KiruneRunTest, ExplorationFindsBranchesDeadEndsAndLoops)
{
    struct ExploreCase {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        std::vector<std::string> reportLines;  // each must be in the report, "N of M" as "some"
        int status;
    };
    const ExploreCase cases[] = {
        {"a branch that needs one literal answer", "(word)\n?word=\"xyzzy\" !found it\n!done", {"--explore", "20"},
         {"{script}:3: note: some playthroughs ended after the last line; for example after the answer",
          "{script}: note: 20 playthroughs; 3 of 3 command lines run (100.0 %); 1 distinct ending\n"},
         0},
        {"an answer compared with a variable, and chains", "&secret=42\n(guess)\n?guess<>secret /#again\n?guess=secret ?secret=\"42\" !right\n#again\n$COPYRIGHT",
         {"--explore", "10"}, {"{script}: note: 10 playthroughs; 5 of 5 command lines run (100.0 %); 1 distinct ending\n"}, 0},
        {"a dead end and a line never run", "(a)\n?a=\"go\" /#on\nPress Enter\n!never\n#on\n!end",
         {"--explore", "8"},
         {"{script}:3: note: some playthroughs stopped for good here, at a line that is no command; for example after the answer \"\"\n",
          "{script}:4: note: no playthrough ran this line\n", "{script}:6: note: some playthroughs ended after the last line; for example after the answer \"go\"\n",
          "{script}: note: 8 playthroughs; 4 of 5 command lines run (80.0 %); 2 distinct endings\n"},
         1},
        {"the tea house example: every line, every ending proper", ReadFile(std::filesystem::path(KIRUNE_SOURCE_DIR) / "examples" / "tea.txt"), {"--explore", "200"},
         {"{script}: note: 200 playthroughs; 27 of 27 command lines run (100.0 %); 1 distinct ending\n"}, 0},
        {"an endless loop", "(a)\n?a=\"loop\" /#top\n!end\n$COPYRIGHT\n#top\n!busy\n/#top", {"--explore", "6", "--max-lines", "50"},
         {"{script}:4: note: some playthroughs ended here with the banner ($COPYRIGHT); for example after the answer \"\"\n",
          "{script}:6: note: some playthroughs were stopped here by the line limit (--max-lines 50): an endless loop?; for example after the answer \"loop\"\n"},
         1},
    };
    for (const ExploreCase& c : cases) {
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.push_back("{script}");
        const Outcome outcome = RunRunner({c.script, args}, dir);
        // How the playthroughs divide among the endings is left to the drawing of answers.
        const std::string report = WithoutPlaythroughCounts(outcome.Out);
        // Each expected line only has to appear somewhere in the report, after the counts are
        // generalised.
        for (const std::string& line : c.reportLines) EXPECT_NE(report.find(Substitute(line, dir)), std::string::npos) << c.name << ": " << line << "\n" << outcome.Out;
        EXPECT_EQ(outcome.Err, "") << c.name;
        EXPECT_EQ(outcome.Status, c.status) << c.name;
    }

    // The same seed gives the same report, byte for byte; the playthroughs are many and varied.
    const std::string demo = ReadFile(std::filesystem::path(KIRUNE_SOURCE_DIR) / "examples" / "demo.txt");
    TempDir dir;
    const Outcome first = RunRunner({demo, {"--explore", "300", "--seed", "7", "{script}"}}, dir);
    const Outcome again = RunRunner({demo, {"--explore", "300", "--seed", "7", "{script}"}}, dir);
    EXPECT_EQ(first.Status, 0) << first.Err;
    EXPECT_FALSE(first.Out.empty());
    EXPECT_EQ(first.Out, again.Out);

    // Usage errors of exploration, plus an unreadable script, which gives no help line.
    ExpectCases({
        {"--seed needs --explore", {"!a", {"--seed", "3", "{script}"}}, "", "kirune-run: --seed applies only with --explore\n" + kTryHelp, 2},
        {"no playthroughs", {"!a", {"--explore", "0", "{script}"}}, "", "kirune-run: --explore: '0' is not a number of playthroughs\n" + kTryHelp, 2},
        {"exploration answers by itself", {"!a", {"--explore", "2", "--input", "x", "{script}"}}, "",
         "kirune-run: --explore answers the inputs itself: not with --input or --at\n" + kTryHelp, 2},
        {"a script that cannot be read", {"", {"--explore", "2", "{dir}/missing.txt"}}, "", "kirune-run: cannot read '{dir}/missing.txt': No such file or directory\n", 2},
    });
}

// The line limit is 200000, and the report must not mention it. Each looping case must therefore
// be caught by a repeated state, not by the limit. The counter and input rows show that changing
// state is not taken for a loop.
TEST(KiruneRunTest, ExplorationEndsLoopsThatComeBackToAStateAtOnce)
{
    struct LoopCase {
        const char* name;
        std::string script;
        std::string note;  // must be in the report, "N of M" as "some"
        int status;
    };
    // The line limit is high enough that a loop left to run into it shows in the report.
    const LoopCase cases[] = {
        {"a loop that prints and clears", "(a)\n?a=\"loop\" /#top\n!end\n$COPYRIGHT\n#top\n!busy\n$cls\n/#top",
         "{script}:8: note: some playthroughs went round an endless loop from here: this line goes back to where the run had been, with every variable and the screen as "
         "before, so nothing can lead out; for example after the answer \"loop\"\n",
         1},
        {"a loop that only prints, until the screen is full", "#top\n!busy\n/#top", "{script}:3: note: some playthroughs went round an endless loop from here", 1},
        {"a condition that goes back to itself", "&x=1\n#top\n?x=\"1\" /#top\n!never", "{script}:3: note: some playthroughs went round an endless loop from here", 1},
        // A counter changes on every round, so no round repeats one before it.
        {"a counter counting down", "&c=3\n#top\n!tick %c%\n?c=\"1\" /#out\n?c=\"2\" &c=1\n?c=\"3\" &c=2\n/#top\n#out\n!done",
         "{script}:9: note: some playthroughs ended after the last line; for example after no answer\n", 0},
        {"a loop with an input in it is left to the answers", "#top\n(a)\n?a=\"out\" /#out\n/#top\n#out\n!done",
         "{script}:6: note: some playthroughs ended after the last line; for example after the answer \"out\"\n", 0},
    };
    for (const LoopCase& c : cases) {
        TempDir dir;
        // Twenty playthroughs for each script, each in its own TempDir.
        const Outcome outcome = RunRunner({c.script, {"--explore", "20", "--max-lines", "200000", "{script}"}}, dir);
        const std::string report = WithoutPlaythroughCounts(outcome.Out);
        EXPECT_NE(report.find(Substitute(c.note, dir)), std::string::npos) << c.name << "\n" << outcome.Out;
        EXPECT_EQ(report.find("line limit"), std::string::npos) << c.name << "\n" << outcome.Out;
        EXPECT_EQ(outcome.Status, c.status) << c.name;
    }
}

// The words of a command line as a POSIX shell splits them (plain words, single quotes and
// backslashes).
std::vector<std::string> ShellWords(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    bool escaped = false;
    for (const char c : command) {
        if (escaped) {
            word += c;
            escaped = false;
        } else if (quoted) {
            if (c == '\'') quoted = false;
            else word += c;
        } else if (c == '\\') {
            escaped = inWord = true;
        } else if (c == '\'') {
            quoted = inWord = true;
        } else if (c == ' ') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

TEST(KiruneRunTest, ExplorationGivesACompleteReplayOfEveryEnding)
{
    // Nine answers, among them one with a single quote, empty ones and Japanese; the rare ending
    // needs them as they are.
    std::string script;
    for (int k = 1; k <= 9; ++k) script += "(a" + std::to_string(k) + ")\n";
    script += "?a9=\"\x82\xa0\" ?a1=\"it's\" /#rare\n!common\n$COPYRIGHT\n#rare\n&got=%a1%\nDead end\n";
    TempDir dir;
    const Outcome outcome = RunRunner({script, {"--explore", "200", "{script}"}}, dir);
    EXPECT_EQ(outcome.Status, 1) << outcome.Err;
    // The replay note is printed for the line where that ending stops.
    const std::string prefix = Substitute("{script}:15: note: replay: ", dir);
    const std::size_t at = outcome.Out.find(prefix);
    ASSERT_NE(at, std::string::npos) << outcome.Out;
    // The text after the prefix up to its newline. Before "; " is the command to replay; after it
    // come the variables at that ending.
    const std::string line = outcome.Out.substr(at + prefix.size(), outcome.Out.find('\n', at) - at - prefix.size());
    const std::size_t semicolon = line.find("; ");
    ASSERT_NE(semicolon, std::string::npos) << line;
    // The variables show as text in quotes. got holds "%a1%" as typed, since assignments do not
    // expand.
    EXPECT_NE(line.find("a9=\"あ\"", semicolon), std::string::npos) << line;
    EXPECT_NE(line.find("got=\"%a1%\"", semicolon), std::string::npos) << line;
    // The command is split with shell rules, so the quoting of "it's" and of the empty answers is
    // checked as a shell would read it.
    std::vector<std::string> words = ShellWords(line.substr(0, semicolon));
    ASSERT_GE(words.size(), 2u) << line;
    EXPECT_EQ(words.front(), "kirune-run");
    EXPECT_EQ(std::count(words.begin(), words.end(), "--input"), 9) << line;
    // The program name is dropped because RunRunner puts the runner's path first. The remaining
    // words already name script.txt in this same TempDir.
    words.erase(words.begin());
    // Played once with those answers, the run ends where the report says.
    const Outcome replay = RunRunner({script, words}, dir);
    EXPECT_EQ(replay.Status, 0) << replay.Err;
    EXPECT_EQ(replay.Err, "kirune-run: the run stopped for good at line 15 (\"Dead end\"): the line is no command; start it with \"!\" to print it, or with \"#\" to make "
                          "it a comment\n");
}

TEST(KiruneRunTest, CoverageCountsTheLinesThatCanRun)
{
    // Counted by hand: the loop runs lines 3-4 three times, and lines 5-7 twice, since the third
    // round jumps out at line 4; comments,
    // labels, the empty line and the double-byte text line are left out.
    const std::string script = "# counts\n#top\n!x\n?n=\"2\" /#end\n?n=\"1\" &n=2\n?n=\"\" &n=1\n/#top\n#end\n\n\x82\xa0 text\n!done\n$COPYRIGHT\n!never\n";
    const std::string records = "DA:3,3\nDA:4,3\nDA:5,2\nDA:6,2\nDA:7,2\nDA:11,1\nDA:12,1\nDA:13,0\nLF:8\nLH:7\nend_of_record\n";
    TempDir dir;
    const std::string info = (dir.Path() / "run.info").string();
    const Outcome run = RunRunner({script, {"--quiet", "--coverage", info, "{script}"}}, dir);
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The tracefile names the script by its normalised path, after an empty test name.
    EXPECT_EQ(ReadFile(info), "TN:\nSF:" + (dir.Path() / "script.txt").lexically_normal().string() + "\n" + records);

    // Over an exploration the counts add up; the file of the run before is replaced.
    const Outcome explored = RunRunner({script, {"--explore", "4", "--coverage", info, "{script}"}}, dir);
    EXPECT_EQ(explored.Status, 0) << explored.Err;
    EXPECT_NE(ReadFile(info).find("DA:3,12\nDA:4,12\n"), std::string::npos) << ReadFile(info);

    // genhtml (Debian's lcov) makes its report of the script from the file.
    const std::string html = (dir.Path() / "html").string();
    // genhtml's output goes to a log, which is shown when it fails.
    const std::string command = "genhtml --quiet --output-directory '" + html + "' '" + info + "' > '" + html + ".log' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(html + ".log");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(html) / "index.html"));
}

// A page's text as a browser reads it: its bytes decoded by the charset it declares.
std::string PageText(const std::string& page)
{
    const std::string key = "charset=";
    const std::size_t at = page.find(key);
    if (at == std::string::npos) return page;
    const std::string charset = page.substr(at + key.size(), page.find_first_of("\"; >", at + key.size()) - at - key.size());
    if (charset == "Shift_JIS") return Cp932ToUtf8(page);
    EXPECT_EQ(charset, "UTF-8");
    return page;
}

TEST(KiruneRunTest, CoverageHtmlShowsJapaneseAsItIsWritten)
{
    // The way the docs give: genhtml copies the script's Shift-JIS lines into the page, which
    // must then declare that charset, or a browser shows garbage.
    const std::string script = "!\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x41\x90\xa2\x8a\x45\n&a=\x92\x83\n";
    TempDir dir;
    const std::string info = (dir.Path() / "run.info").string();
    const Outcome run = RunRunner({script, {"--quiet", "--coverage", info, "{script}"}}, dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string html = (dir.Path() / "html").string();
    // genhtml_charset sets the charset the generated pages declare, which PageText then decodes
    // by.
    const std::string command = "genhtml --quiet --rc genhtml_charset=Shift_JIS --output-directory '" + html + "' '" + info + "' > '" + html + ".log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(html + ".log");
    std::string page;
    // The script's page is searched for by file name anywhere under the output folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(html)) {
        if (entry.path().filename() == "script.txt.gcov.html") page = ReadFile(entry.path());
    }
    ASSERT_FALSE(page.empty()) << "no page of the script";
    const std::string text = PageText(page);
    EXPECT_NE(text.find("!こんにちは、世界"), std::string::npos) << text;
    // In the page, "&" is written as the HTML entity "&amp;".
    EXPECT_NE(text.find("&amp;a=茶"), std::string::npos) << text;
}

// Each output option overwrites only a file of its own kind, or an empty one. Otherwise it exits 2
// and leaves the file's bytes as they were.
TEST(KiruneRunTest, PngAndCoverageWriteOverNoFileOfAnotherKind)
{
    struct OverwriteCase {
        const char* name;
        std::string option;
        std::string existing;  // the file's bytes before the run
        int status;
        std::string err;
    };
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "old picture";
    const OverwriteCase cases[] = {
        {"--png over a script", "--png", "!precious\n", 2, "kirune-run: '{dir}/out' exists and is not a PNG file: it is left alone; name another file or remove it first\n"},
        {"--coverage over a script", "--coverage", "!precious\n", 2,
         "kirune-run: '{dir}/out' exists and is not an lcov tracefile: it is left alone; name another file or remove it first\n"},
        {"--coverage over a PNG", "--coverage", png, 2, "kirune-run: '{dir}/out' exists and is not an lcov tracefile: it is left alone; name another file or remove it first\n"},
        {"--png over a PNG", "--png", png, 0, ""},
        {"--coverage over a tracefile", "--coverage", "TN:\nSF:/x.txt\nend_of_record\n", 0, ""},
        {"--png over an empty file", "--png", "", 0, ""},
        {"--record over a script", "--record", "!precious\n", 2, "kirune-run: '{dir}/out' exists and is not a GIF file: it is left alone; name another file or remove it first\n"},
        {"--record over a PNG", "--record", png, 2, "kirune-run: '{dir}/out' exists and is not a GIF file: it is left alone; name another file or remove it first\n"},
    };
    for (const OverwriteCase& c : cases) {
        TempDir dir;
        dir.Write("out", c.existing);
        const Outcome outcome = RunRunner({"!a", {"--quiet", c.option, "{dir}/out", "{script}"}}, dir);
        EXPECT_EQ(outcome.Status, c.status) << c.name;
        EXPECT_EQ(outcome.Err, Substitute(c.err, dir)) << c.name;
        const std::string after = ReadFile(dir.Path() / "out");
        // On success the file must have changed, which proves it was written and not merely
        // accepted.
        if (c.status == 0) EXPECT_NE(after, c.existing) << c.name;
        else EXPECT_EQ(after, c.existing) << c.name;
    }
}

// A recording replaces an earlier one (a build without a GIF writer says so instead).
TEST(KiruneRunTest, RecordingWritesOverAnEarlierRecording)
{
    // A file that starts like a GIF counts as an earlier recording, so --record writes over it.
    TempDir dir;
    const std::string old = "GIF89a old recording";
    dir.Write("out", old);
    const Outcome outcome = RunRunner({"!a", {"--quiet", "--record", "{dir}/out", "{script}"}}, dir);
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Err, "");
    EXPECT_NE(ReadFile(dir.Path() / "out"), old);
}

TEST(KiruneRunTest, WindowWithoutADisplayFails)
{
    // With the display variables removed, no window can open. The runner must fail with status 1,
    // print nothing, and start its message with its own name.
    const Outcome outcome = RunRunner({"!a", {"--window", "{script}"}, "", false, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}});
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Out, "");
    EXPECT_EQ(outcome.Err.rfind("kirune-run: ", 0), 0u) << outcome.Err;
}

}  // namespace
}  // namespace kirune

namespace kirune {
namespace {

// A playthrough saved at each prompt by one process and picked up by the next ends with the
// picture and the state of the uninterrupted run; a changed script or a damaged save starts
// afresh and says so.
TEST(KiruneRunTest, SaveAndResumeAcrossProcesses)
{
    // The script has two prompts. The uninterrupted run with both answers fixes the standard error
    // text and the picture that the resumed run must reproduce.
    const std::string script = "$GAMENAME \"Trip\"\n!Who?\n(name)\n&n=1\n!Hello %name%\n$CLS\n(where)\n!%name% goes to %where%.\n";
    TempDir dir;
    const Outcome whole = RunRunner({script, {"--state", "--quiet", "--png", "{dir}/whole.png", "--input", "Taro", "--input", "Kyoto", "{script}"}}, dir);
    ASSERT_EQ(whole.Status, 0) << whole.Err;

    // The first process answers only the first prompt, saves, and exits 3 at the second.
    const Outcome first = RunRunner({script, {"--quiet", "--save", "{dir}/trip.save", "--input", "Taro", "{script}"}}, dir);
    EXPECT_EQ(first.Status, 3) << first.Err;
    const Outcome second = RunRunner({script, {"--state", "--quiet", "--resume", "{dir}/trip.save", "--save", "{dir}/trip.save", "--png", "{dir}/resumed.png", "--input", "Kyoto", "{script}"}}, dir);
    EXPECT_EQ(second.Status, 0);
    // Standard error is the resume notice, then exactly what the uninterrupted run wrote there,
    // its --state lines included.
    EXPECT_EQ(second.Err, "kirune-run: resumed where the last playthrough stopped\n" + whole.Err);
    EXPECT_EQ(ReadFile(dir.Path() / "resumed.png"), ReadFile(dir.Path() / "whole.png"));

    // The same save against another script, and a damaged save.
    const Outcome changed = RunRunner({script + "!more\n", {"--quiet", "--resume", "{dir}/trip.save", "--input", "x", "--input", "y", "{script}"}}, dir);
    // A save made against different script text is refused. The run starts afresh with both
    // answers and ends normally.
    EXPECT_EQ(changed.Err, "kirune-run: the script has changed since it was saved: starting afresh\n");
    EXPECT_EQ(changed.Status, 0);
    // Replaces the save with a plausible first line followed by bytes that do not parse.
    std::ofstream(dir.Path() / "trip.save", std::ios::binary) << "KIRUNE SAVE 1\ngarbage";
    const Outcome damaged = RunRunner({script, {"--quiet", "--resume", "{dir}/trip.save", "--input", "x", "--input", "y", "{script}"}}, dir);
    EXPECT_EQ(damaged.Err, "kirune-run: the save is truncated or damaged: starting afresh\n");
    EXPECT_EQ(damaged.Status, 0);
}

}  // namespace
}  // namespace kirune

namespace kirune {
namespace {

// The reader's keys in timed actions: what they show is the run's last picture when no key is
// left to close it; Page Down back to the bottom shows the story again, with nothing typed.
TEST(KiruneRunTest, ReadersKeysInTimedActions)
{
    std::string script;
    for (int i = 1; i <= 40; ++i) script += "!row " + std::to_string(i) + "\n";
    script += "$CLS\n!after\n(x)\n";
    TempDir dir;
    const Outcome plain = RunRunner({script, {"--quiet", "--png", "{dir}/plain.png", "{script}"}}, dir);
    EXPECT_EQ(plain.Status, 3);
    // Page Up comes long after the run has come to rest at the prompt. Without --quiet, the stop
    // message says the backlog is still showing.
    const Outcome paged = RunRunner({script, {"--png", "{dir}/paged.png", "--at", "100000", "key:pageup", "{script}"}}, dir);
    EXPECT_EQ(paged.Status, 3);
    EXPECT_EQ(paged.Err, "kirune-run: the run waits at line 43 (\"(x)\") with the reader's backlog or help shown, and no key is left to close it\n");
    EXPECT_EQ(paged.Out, plain.Out);
    // Scrolling back 8 with the wheel must show the same picture as Page Up.
    const Outcome wheeled = RunRunner({script, {"--quiet", "--png", "{dir}/wheeled.png", "--at", "100000", "wheel:-8", "{script}"}}, dir);
    EXPECT_EQ(ReadFile(dir.Path() / "wheeled.png"), ReadFile(dir.Path() / "paged.png"));
    EXPECT_NE(ReadFile(dir.Path() / "paged.png"), ReadFile(dir.Path() / "plain.png"));
    // Up and down again, a key typed while the backlog showed, then Escape on the bottom page.
    const Outcome back = RunRunner({script, {"--quiet", "--state", "--png", "{dir}/back.png", "--at", "100000", "key:pageup", "--at", "100001", "type:lost",
                                             "--at", "100002", "key:pagedown", "--at", "100003", "key:f1", "--at", "100004", "key:escape", "{script}"}}, dir);
    EXPECT_EQ(back.Status, 3);
    EXPECT_EQ(ReadFile(dir.Path() / "back.png"), ReadFile(dir.Path() / "plain.png"));
    EXPECT_EQ(back.Err.find("var x="), std::string::npos);
    // Ctrl held: the same transcript and picture, in no time on the clock.
    const Outcome hurried = RunRunner({script, {"--quiet", "--png", "{dir}/hurried.png", "--at", "0", "press:ctrl", "{script}"}}, dir);
    EXPECT_EQ(hurried.Out, plain.Out);
    EXPECT_EQ(ReadFile(dir.Path() / "hurried.png"), ReadFile(dir.Path() / "plain.png"));
    // Names that are no key are usage errors.
    EXPECT_EQ(RunRunner({script, {"--at", "0", "key:hyper", "{script}"}}).Status, 2);
    EXPECT_EQ(RunRunner({script, {"--at", "0", "wheel:0", "{script}"}}).Status, 2);
}

}  // namespace
}  // namespace kirune
