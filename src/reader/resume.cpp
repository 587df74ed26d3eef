// Saving at prompts and on close, and resuming at start-up.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/resume.h"

#include <cinttypes>
#include <cstdio>

#include "platform/files.h"
#include "reader/reader_layer.h"
#include "reader/saved_state.h"
#include "shell/form1.h"

namespace kirune {

std::string SavePathFor(const std::string& scriptPath)
{
    const std::string folder = UserStateFolder();
    if (folder.empty()) return {};
    const std::string absolute = AbsolutePath(scriptPath);
    const std::uint64_t hash = Fnv64(absolute);
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIx64 ".save", hash);
    return folder + kPathSeparators[0] + name;
}

ResumeKeeper::ResumeKeeper(TForm1& form, ReaderLayer& layer, std::string savePath, std::function<void(const std::string&)> notice)
    : form_(form), layer_(layer), savePath_(std::move(savePath)), notice_(std::move(notice))
{
    layer_.OnPrompt = [this] { SaveNow(); };
    // The state is taken before the form lets go of it.
    auto close = form_.OnClose;
    form_.OnClose = [this, close](TObject* sender, TCloseAction& action) {
        SaveNow();
        if (close) close(sender, action);
    };
}

void ResumeKeeper::ResumeFromSave()
{
    ResumeFrom(savePath_);
}

void ResumeKeeper::ResumeFrom(const std::string& path)
{
    if (path.empty() || !FileExists(path)) return;
    std::string problem;
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const std::exception&) {
        notice_("the save " + path + " cannot be read: starting afresh");
        return;
    }
    const std::optional<SavedState> state = DecodeSavedState(bytes, problem);
    if (!state || !layer_.Restore(*state, problem)) {
        notice_(problem + ": starting afresh");
        return;
    }
    notice_("resumed where the last playthrough stopped");
}

void ResumeKeeper::SaveNow()
{
    if (!Saving || savePath_.empty() || !form_.ScreenBitmap) return;
    std::string problem;
    const std::size_t slash = savePath_.find_last_of(kPathSeparators);
    if (slash != std::string::npos && slash > 0 && !MakeFolders(savePath_.substr(0, slash), problem)) {
        notice_("cannot save in " + savePath_.substr(0, slash) + ": " + problem);
        Saving = false;
        return;
    }
    try {
        // Written beside and renamed over the old save: a stop at any instant leaves one whole save.
        WriteWholeFile(savePath_, EncodeSavedState(layer_.Capture()));
    } catch (const std::exception& error) {
        // Said once: the run goes on unsaved rather than repeating it at every prompt.
        notice_("cannot save " + savePath_ + ": " + error.what());
        Saving = false;
    }
}

}  // namespace kirune
