// The command line of kirune-run.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_options.h"

#include "platform/key_map.h"

#include <charconv>
#include <limits>

#include "platform/picture_scale.h"

namespace kirune::run {

namespace {

// A whole decimal number, digits only, no larger than `limit`.
std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t limit)
{
    // Only the digits 0 to 9 pass this test. An empty text, a sign, a space or a decimal point
    // gives nullopt before from_chars is ever asked.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    std::uint64_t value = 0;
    // from_chars reports a text too large for uint64 as an error rather than wrapping it. The end
    // check below then requires that every character was consumed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The limit is inclusive: with a limit of 4294967295, "4294967295" passes and "4294967296"
    // returns nullopt.
    if (error != std::errc() || end != text.data() + text.size() || value > limit) return std::nullopt;
    return value;
}

// Turns one --at pair into a TimedAction. The action is split at its first colon only, so
// "type:a:b" types "a:b". A verb without a colon, other than close, falls through to the final
// error.
TimedAction ParseAction(const std::string& time, const std::string& action)
{
    // Times are bounded by the uint32 range, so the cast below cannot lose bits.
    const auto ms = ParseNumber(time, std::numeric_limits<std::uint32_t>::max());
    if (!ms) throw UsageError("--at: '" + time + "' is not a time in milliseconds");
    TimedAction timed;
    timed.Time = static_cast<std::uint32_t>(*ms);
    const std::size_t colon = action.find(':');
    const std::string verb = action.substr(0, colon);
    // Without a colon, rest is empty and verb is the whole action. The colon checks in the
    // branches below keep a bare "type" or "press" from being accepted.
    const std::string rest = colon == std::string::npos ? std::string() : action.substr(colon + 1);
    // close is matched on the whole action, so "close:x" is an error, not a close. Both What and
    // the Close flag are set for it.
    if (action == "close") {
        timed.What = TimedAction::Kind::Close;
        timed.Close = true;
    } else if (verb == "type" && colon != std::string::npos) {
        // A typed line keeps What at its default, Type. The text may be empty, as in "type:".
        timed.Text = rest;
    } else if ((verb == "press" || verb == "release" || verb == "key") && colon != std::string::npos) {
        // press, release and key share the same key parsing; only What tells them apart.
        timed.What = verb == "press" ? TimedAction::Kind::Press : verb == "release" ? TimedAction::Kind::Release : TimedAction::Kind::Key;
        // Modifiers may come first, joined by '+': ctrl+v, ctrl+shift+semicolon.
        std::string name = rest;
        // Each pass peels one modifier off the front. The loop stops when no '+' is left or the
        // only '+' is the last character, which lets a '+' key be named: "ctrl++" takes ctrl,
        // leaves "+", and stops because 0 + 1 is not less than 1.
        for (std::size_t plus = name.find('+'); plus != std::string::npos && plus + 1 < name.size(); plus = name.find('+')) {
            const std::string modifier = name.substr(0, plus);
            // Modifiers are ORed in, so "ctrl+ctrl+v" is accepted and sets Ctrl once.
            if (modifier == "ctrl") timed.Shift |= ssCtrl;
            else if (modifier == "shift") timed.Shift |= ssShift;
            else if (modifier == "alt") timed.Shift |= ssAlt;
            else throw UsageError("--at: '" + modifier + "' in '" + action + "' is not ctrl, shift or alt");
            name = name.substr(plus + 1);
        }
        // Whatever is left after the modifiers is the key name; kKeyNone is the only failure
        // result checked.
        timed.Key = KeyOfName(name);
        if (timed.Key == kKeyNone) throw UsageError("--at: '" + name + "' is not the name of a key (such as ctrl, pageup, f1, a)");
    } else if (verb == "wheel" && colon != std::string::npos) {
        // A leading '-' means up and is stripped before parsing, since ParseNumber takes digits
        // only. "wheel:-3" gives Notches -3; "wheel:3" gives 3.
        const bool up = !rest.empty() && rest[0] == '-';
        // The bound of 1000 keeps the conversion to int in range; zero notches is refused on the
        // next line.
        const auto notches = ParseNumber(up ? rest.substr(1) : rest, 1000);
        if (!notches || *notches == 0) throw UsageError("--at: '" + rest + "' is not a number of wheel notches");
        timed.What = TimedAction::Kind::Wheel;
        timed.Notches = up ? -static_cast<int>(*notches) : static_cast<int>(*notches);
    } else {
        throw UsageError("--at: '" + action + "' is none of type:TEXT, close, press:KEY, release:KEY, key:KEY, wheel:N");
    }
    return timed;
}

}  // namespace

// Walks the arguments once. Anything not starting with '-' is a script candidate, and everything
// else is an option. Every check that involves more than one option waits until after the loop,
// because options may come in any order.
Options ParseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    std::vector<std::string> scripts;
    bool seedGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is shorter than 2, so it counts as a script name, as does every argument
        // after "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            scripts.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value is the same as --name value.
        std::string name = argument;
        std::optional<std::string> attached;
        // Only arguments starting with "--" split at '='. "--png=out.png" gives the name "--png"
        // and the value "out.png", while "-h=x" keeps its whole text as the name and ends as an
        // unknown option.
        if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            attached = argument.substr(equals + 1);
        }
        // Hands out the attached value once, then takes the next argument. --at calls it twice, so
        // "--at=500 close" reads 500 from the '=' part and close from the next argument. Advancing
        // i here keeps a value from being read again as a script or an option.
        auto value = [&]() -> std::string {
            if (attached) {
                std::string text = std::move(*attached);
                attached.reset();
                return text;
            }
            if (i + 1 >= arguments.size()) throw UsageError("option '" + name + "' needs a value");
            return arguments[++i];
        };
        // An option that takes no value refuses an '=' part, so "--quiet=yes" is an error rather
        // than being ignored.
        auto noValue = [&] {
            if (attached) throw UsageError("option '" + name + "' takes no value");
        };

        // Help and version return at once and skip every check after the loop, so "--help" alone
        // needs no script and arguments after it are never read. An error in an option before it
        // still throws first.
        if (name == "-h" || name == "--help") {
            noValue();
            options.Help = true;
            return options;
        }
        if (name == "--version") {
            noValue();
            options.Version = true;
            return options;
        }
        if (name == "--input") {
            // Each --input appends, so the lines keep the order in which they were given.
            options.Inputs.push_back(value());
        } else if (name == "--realtime") {
            noValue();
            options.Realtime = true;
        } else if (name == "--window") {
            noValue();
            options.Window = true;
        } else if (name == "--scale") {
            const std::string text = value();
            // An empty optional from ParseScale means the text was not an accepted scale; the text
            // is kept so the error can name it.
            options.Scale = ParseScale(text);
            if (!options.Scale) throw UsageError("--scale: '" + text + "' is not a scale from 1 to " + std::to_string(kMaxScale));
        } else if (name == "--png") {
            options.PngFile = value();
            // An empty name, as from "--png=", is refused here, before anything tries to write the
            // file.
            if (options.PngFile->empty()) throw UsageError("--png: the file name is empty");
        } else if (name == "--record") {
            options.RecordFile = value();
            if (options.RecordFile->empty()) throw UsageError("--record: the file name is empty");
        } else if (name == "--state") {
            noValue();
            options.State = true;
        } else if (name == "--max-lines") {
            const std::string text = value();
            // Any uint64 is accepted; 0 keeps its meaning of no limit.
            const auto limit = ParseNumber(text, std::numeric_limits<std::uint64_t>::max());
            if (!limit) throw UsageError("--max-lines: '" + text + "' is not a number of lines");
            options.MaxLines = *limit;
        } else if (name == "--quiet") {
            noValue();
            options.Quiet = true;
        } else if (name == "--coverage") {
            options.CoverageFile = value();
            if (options.CoverageFile->empty()) throw UsageError("--coverage: the file name is empty");
        } else if (name == "--save" || name == "--resume") {
            // Both options share one branch through a reference to the field the name selects. As
            // with the other options, a repeated one overwrites the earlier value.
            std::optional<std::string>& file = name == "--save" ? options.SaveFile : options.ResumeFile;
            file = value();
            if (file->empty()) throw UsageError(name + ": the file name is empty");
        } else if (name == "--explore") {
            const std::string text = value();
            const auto count = ParseNumber(text, std::numeric_limits<std::uint32_t>::max());
            // Zero is refused, so an Explore that is set always holds at least one playthrough.
            if (!count || *count == 0) throw UsageError("--explore: '" + text + "' is not a number of playthroughs");
            options.Explore = *count;
        } else if (name == "--seed") {
            const std::string text = value();
            const auto seed = ParseNumber(text, std::numeric_limits<std::uint64_t>::max());
            if (!seed) throw UsageError("--seed: '" + text + "' is not a number");
            options.Seed = *seed;
            // Seed already has a default, so this flag is the only record that --seed was given,
            // which the check after the loop needs.
            seedGiven = true;
        } else if (name == "--at") {
            const std::string time = value();
            // The two values are taken from the following arguments in this order: time first,
            // then action. Separate statements fix that order, whereas passing both value() calls
            // as arguments to one call would leave it unspecified.
            const std::string action = value();
            options.Actions.push_back(ParseAction(time, action));
        } else {
            // The whole argument is quoted, so "--pgn=x" is reported with its '=' part included.
            throw UsageError("unknown option '" + argument + "'");
        }
    }

    // Exactly one script is required; when several are given, the error names the first two found.
    if (scripts.empty()) throw UsageError("no script file given");
    if (scripts.size() > 1) throw UsageError("more than one script file given ('" + scripts[0] + "', '" + scripts[1] + "')");
    options.Script = scripts[0];
    // The combination checks run in this order, and the first one that fails is the one reported.
    if (options.Realtime && options.Window) throw UsageError("--realtime and --window exclude each other");
    if (!options.Actions.empty() && options.Window) throw UsageError("--at does not apply with --window: use the keyboard");
    if (options.Window && !options.Inputs.empty()) throw UsageError("--input does not apply with --window: type into the window");
    // --scale is accepted with --window or with --record, but not on a plain headless run.
    if (options.Scale && !options.Window && !options.RecordFile) throw UsageError("--scale applies only with --window");
    if (options.RecordFile && (options.Realtime || options.Window)) throw UsageError("--record needs the virtual clock: not with --realtime or --window");
    if (options.Window && options.PngFile) throw UsageError("--png does not apply with --window");
    if (options.Window && options.State) throw UsageError("--state does not apply with --window");
    // Explore is an optional, so this tests whether --explore was given at all, not its count.
    if (seedGiven && !options.Explore) throw UsageError("--seed applies only with --explore");
    if (options.Explore) {
        // Exploration answers every input itself, on the virtual clock, and shows no picture.
        if (options.Realtime || options.Window) throw UsageError("--explore runs on the virtual clock: not with --realtime or --window");
        // Both scripted inputs and timed actions are refused, since exploration supplies every
        // answer itself.
        if (!options.Inputs.empty() || !options.Actions.empty()) throw UsageError("--explore answers the inputs itself: not with --input or --at");
        if (options.PngFile) throw UsageError("--png does not apply with --explore");
        if (options.RecordFile) throw UsageError("--record does not apply with --explore");
        if (options.State) throw UsageError("--state does not apply with --explore");
        if (options.SaveFile || options.ResumeFile) throw UsageError("--save and --resume do not apply with --explore");
    }
    return options;
}

std::string UsageText()
{
    // The help is one literal joined from adjacent strings. The option descriptions start after 19
    // characters, and a new line should keep that indent.
    return "Usage: kirune-run [OPTIONS] SCRIPT\n"
           "       kirune-run --lint [--no-check CHECK]... SCRIPT...\n"
           "       kirune-run --explore N [--seed S] [--max-lines L] [--coverage FILE] SCRIPT\n"
           "       kirune-run --convert IN OUT\n"
           "Runs the Shift-JIS script file SCRIPT as the player would, headless on a virtual clock\n"
           "unless an option says otherwise, and writes what appears on the screen to standard output\n"
           "(UTF-8, row by row; a clear screen is a line holding only a form feed).\n"
           "\n"
           "Options:\n"
           "  --input TEXT     one line of input (UTF-8); repeat for more, used in order whenever the\n"
           "                   run rests with the input field open; after the last one, lines of\n"
           "                   standard input are used\n"
           "  --at MS ACTION   at MS milliseconds of virtual time after the start, do ACTION as a\n"
           "                   user would: type:TEXT (type TEXT into the field, then Enter), close\n"
           "                   (the window's close button), press:KEY and release:KEY (a key held,\n"
           "                   such as ctrl), key:KEY (pressed and released, such as pageup, f1,\n"
           "                   ctrl+v) or wheel:N (N notches of the wheel, negative up); repeatable;\n"
           "                   with --realtime, on the real clock\n"
           "  --realtime       headless on the real clock (50 ms a byte, 10 ms a line); the screen\n"
           "                   is written as it is typed; an answer typed into a terminal that\n"
           "                   shows it is not written again\n"
           "  --window         play in a real window with the keyboard (no --input, --png, --state)\n"
           "  --scale N        with --window: show the picture at scale N (1 to 16), each pixel an\n"
           "                   N x N block; Ctrl+Plus, Ctrl+Minus and F11 change it in the window;\n"
           "                   with --record: each pixel of the recording an N x N block\n"
           "  --png FILE       after the run, save the 640 x 480 window picture, with the input\n"
           "                   field drawn over it when it is open, as a PNG file (an existing file\n"
           "                   that is no PNG is never replaced)\n"
           "  --record FILE    write the run as an animated GIF: one frame for each change of the\n"
           "                   picture (the input field included), each shown as long as the run\n"
           "                   kept it; the last frame is the picture --png saves (an existing file\n"
           "                   that is no GIF is never replaced)\n"
           "  --state          after the run, write the caption, the title, the line index and every\n"
           "                   variable to standard error\n"
           "  --save FILE      save the playthrough to FILE at each input prompt and when the window\n"
           "                   closes, as the player does with --resume (written whole or not at all)\n"
           "  --resume FILE    pick up the playthrough saved in FILE; a save of another script, or a\n"
           "                   damaged one, is said on standard error and the run starts afresh\n"
           "  --max-lines N    stop when a tick is about to run line N + 1 (default 1000000; 0: no\n"
           "                   limit); with --explore, for each playthrough\n"
           "  --quiet          leave out the line on standard error that says where the run stopped\n"
           "                   and why\n"
           "  --coverage FILE  after the run, write how often each line ran as an lcov tracefile\n"
           "                   (an existing file that is no tracefile is never replaced)\n"
           "  --explore N      play the script N times headless, answering each input with a text the\n"
           "                   script's conditions compare it with, the empty text or now and then\n"
           "                   another text; report the lines never run and where playthroughs\n"
           "                   stopped, each with a command that replays it and the variables\n"
           "                   there, as PATH:LINE: note: lines; a playthrough that comes back to a\n"
           "                   state it has been in is stopped as an endless loop at once; exit 0\n"
           "                   every playthrough ended properly (past the last line or at the\n"
           "                   banner), 1 some stopped at a line that is no command, in an endless\n"
           "                   loop or at the line limit, 2 usage error\n"
           "  --seed S         the seed of --explore's answers (default 1): the same seed gives the\n"
           "                   same report\n"
           "  --lint           check the scripts without running them: one warning a line,\n"
           "                   PATH:LINE: warning: MESSAGE [CHECK]; exit 0 nothing found, 1 found,\n"
           "                   2 usage error or a script that cannot be read\n"
           "  --no-check CHECK with --lint, leave out the findings of CHECK (such as double-byte-text)\n"
           "  --convert IN OUT write the UTF-8 text file IN to OUT in Shift-JIS with CR LF line ends;\n"
           "                   every character Shift-JIS cannot hold is named by line and column, and\n"
           "                   then nothing is written; an existing OUT that is no Shift-JIS script is\n"
           "                   never replaced; exit 0 written, 1 not written, 2 usage error\n"
           "  --               end of the options: what follows is the script (or, with --lint,\n"
           "                   the scripts, and with --convert, IN and OUT)\n"
           "  -h, --help       show this help and exit\n"
           "  --version        show the version and the license and exit\n"
           "\n"
           "Exit status: 0 the run ended; 1 a file (--png, --coverage, the transcript) could not be\n"
           "written; 2 usage error; 3 the run waits for input and none is left; 4 stopped by\n"
           "--max-lines. The line on standard error that says where the run stopped does not change\n"
           "the status. A script that cannot be read exits 2 in every mode, with one line on standard\n"
           "error: kirune-run: cannot read 'PATH': REASON. A script that looks like UTF-8 plays as its\n"
           "bytes say, after one line on standard error that gives the command converting it.\n";
}

}  // namespace kirune::run
