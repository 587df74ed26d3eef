// The player's command line: an optional script path, --resume, --text, --speak, --watch,
// --help and --version.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/command_line.h"

namespace kirune {

// Reads the arguments in one pass, taking the first plain argument as the script, then checks the
// flags that clash; each failing check overwrites Error, so the last one wins: "--text --speak
// --watch story.txt" ends with "--text and --watch cannot be combined".
PlayerCommand ParsePlayerCommand(const std::vector<std::string>& arguments)
{
    PlayerCommand command;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // A lone "-" is too short to count as an option and becomes the script path, and once "--"
        // has been seen every argument is a path.
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "-h" || argument == "--help") {
                command.Help = true;
                // Returning here leaves later arguments unread, so "--help --bogus" asks for help
                // without an error, while "--bogus --help" stops at the unknown option first.
                return command;
            } else if (argument == "--version") {
                command.Version = true;
                return command;
            } else if (argument == "--watch") {
                command.Watch = true;
            } else if (argument == "--resume") {
                command.Resume = true;
            } else if (argument == "--text") {
                command.Text = true;
            } else if (argument == "--speak") {
                command.Speak = true;
            } else {
                // Flags set before this one stay set, but a non-empty Error makes main exit with
                // status 2 before it looks at them.
                command.Error = "unknown option '" + argument + "'";
                return command;
            }
            continue;
        }
        // A second path is refused even after "--", so "a.txt -- -b.txt" is an error, not a
        // choice.
        if (command.Script) {
            command.Error = "more than one script given ('" + *command.Script + "', '" + argument + "')";
            return command;
        }
        // Only an empty argument gets here empty, because the option test needs more than one
        // byte.
        if (argument.empty()) {
            command.Error = "the script path is empty";
            return command;
        }
        command.Script = argument;
    }
    // These clash checks run only when the loop finishes, never after an early return for help,
    // version or an error.
    if (command.Watch && !command.Script) command.Error = "--watch needs the script to watch";
    // A terminal is read by the reader's own screen reader; speaking as well would say it twice.
    if (command.Text && command.Speak) command.Error = "--text and --speak cannot be combined";
    // The replay on a change is the window's; the terminal plays a script once.
    if (command.Text && command.Watch) command.Error = "--text and --watch cannot be combined";
    // A reload replays this session's answers from the start; a resumed one has answers before it.
    if (command.Resume && command.Watch) command.Error = "--resume and --watch cannot be combined";
    return command;
}

std::string PlayerUsage()
{
    // main hands this text to TellUser unchanged, and the exit status depends on whether that call
    // succeeds.
    return "Usage: kirune [--text | --speak] [--resume | --watch] [SCRIPT]\n"
           "Plays the Shift-JIS text scenario SCRIPT in a window. Without SCRIPT, plays the script\n"
           "beside the program that bears the program's own name with the extension .txt (a\n"
           "player named story plays story.txt), or shows the banner when there is none. A name\n"
           "that differs only in the case of a-z is found as well (STORY.TXT for story.txt).\n"
           "\n"
           "  --resume       pick up where the last playthrough of this script stopped, and save\n"
           "                 this one at each input prompt and when the window closes (in\n"
           "                 $XDG_STATE_HOME/kirune/); a changed script starts afresh\n"
           "  --text         play in the terminal instead of a window: the text as it prints,\n"
           "                 answers typed as lines; end of input (Ctrl+D) or Ctrl+C ends\n"
           "  --speak        speak each row of text through the system's speech service, in\n"
           "                 its own voice and rate; Escape stops the speech\n"
           "  --watch        play SCRIPT again whenever its file changes on disk, replaying the\n"
           "                 answers given so far at once, up to the first prompt that no longer\n"
           "                 comes in the same order; a line on standard error says what was\n"
           "                 replayed (not with --text or --resume)\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and the license and exit; no window is opened\n"
           "  --             end of the options: a SCRIPT that begins with a dash follows\n"
           "\n"
           "The reader's keys (the script never sees them):\n"
           "  Ctrl (hold)            hurry the text on to the next input prompt\n"
           "  Page Up, wheel up      read back: rows that scrolled away or were cleared\n"
           "  Page Down, wheel down  forward again; End or Escape: back to the story\n"
           "  Ctrl+Plus, Ctrl+Minus  scale the picture up or down; F11 toggles fullscreen\n"
           "  F1                     show these keys; Escape also stops the speech\n"
           "Environment: KIRUNE_SCALE=N starts at scale N (by default 2 from 144 dpi, 3 from 240).\n"
           "A script that looks like UTF-8 plays as its bytes say, after one line on standard error\n"
           "that gives the command converting it to Shift-JIS.\n";
}

std::string PlayerVersion()
{
    // The version here and the one in kCaption and BannerText are separate literals, so each must
    // be changed on its own.
    return "kirune 0.01\nLicense: GPL-3.0-or-later\n";
}

}  // namespace kirune
