// Picking up where the reader left off: a save at every input prompt and when the window closes,
// and at the next start of the same script, the run resumes from it. Only ever on the reader's
// request: nothing is written unless a front end makes a keeper.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace kirune {

class ReaderLayer;
class TForm1;

// The save file of a script in the user's state folder, named after the script's absolute path;
// empty when the system names no state folder.
std::string SavePathFor(const std::string& scriptPath);

class ResumeKeeper {
public:
    // `notice` gets one line (UTF-8 or ASCII) for each thing the reader should know: a resume, a
    // save that could not be used, a save that could not be written.
    ResumeKeeper(TForm1& form, ReaderLayer& layer, std::string savePath, std::function<void(const std::string&)> notice);

    // Resumes from the save, when there is one for this very script; otherwise the run starts
    // afresh (and says why, when a save was there). Call once the form was created.
    void ResumeFromSave();
    // Reads from one file and saves to another (the runner's --resume and --save); either may be
    // empty.
    void ResumeFrom(const std::string& path);
    void SaveNow();

    // Whether to write at prompts and on close.
    bool Saving = true;

private:
    TForm1& form_;
    ReaderLayer& layer_;
    std::string savePath_;
    std::function<void(const std::string&)> notice_;
};

}  // namespace kirune
