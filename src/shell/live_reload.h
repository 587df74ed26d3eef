// Live reload for authors: when the script file changes on disk, the player plays the new script
// again, replays the answers given so far without pacing, and goes on live from the first prompt
// where the new script parts from them. Not part of the player: it sits beside the form and
// drives it only through what a front end may call.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kirune {

class TForm1;

class LiveReload {
public:
    // An answer given at a prompt: the variable the prompt fills and the text typed (code page
    // 932). Prompts are told apart by their variable, letter case ignored.
    struct Answer {
        std::string Variable;
        std::string Text;
    };

    // Starts watching the form's run (the form must have been created, from path). notice gets
    // one line (UTF-8) after each reload, saying what was replayed.
    LiveReload(TForm1& form, std::string path, std::function<void(const std::string&)> notice);

    // The file changed: reloads now when the form is between prints, otherwise at its next tick
    // between prints.
    void FileChanged();

    const std::vector<Answer>& Answers() const { return answers_; }

    // A replay that has not reached its last answer after this many lines stops there.
    static constexpr std::uint64_t kMostReplayedLines = 1000000;

private:
    void Reload();

    TForm1& form_;
    std::string path_;
    std::function<void(const std::string&)> notice_;
    std::string bytes_;  // the script as last played
    std::vector<Answer> answers_;
    bool pending_ = false;
};

}  // namespace kirune
