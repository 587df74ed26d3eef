// Fuzz target: the reader of saved playthroughs. Whatever the bytes, the reader refuses them with
// a reason or returns a state that packs back to bytes it reads as the very same state; and a
// state it returns is put into a player without harm when it belongs to the player's script.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "reader/reader_layer.h"
#include "reader/saved_state.h"
#include "shell/form1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kirune;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const std::optional<SavedState> state = DecodeSavedState(bytes, problem);
    if (!state) {
        if (problem.empty()) std::abort();
        return 0;
    }
    std::string again;
    const std::optional<SavedState> repacked = DecodeSavedState(EncodeSavedState(*state), again);
    if (!repacked || !(*repacked == *state)) std::abort();

    // Into a player whose script is the one the save names (an empty script), as a resume does.
    HeadlessBackend backend;
    backend.KeepPicture = false;
    TApplication application(backend);
    TForm1* form = nullptr;
    auto script = std::make_shared<ScriptLineList>();
    application.CreateForm<TForm1>(form, [&](TForm1& f) { f.LoadedScript = script; });
    ReaderLayer layer(*form);
    SavedState fitted = *state;
    fitted.ScriptHash = ScriptHash(*script);
    if (layer.Restore(fitted, problem)) {
        // A few of the reader's keys over what was restored.
        layer.KeyPressed(ReaderLayer::Key::Up);
        layer.KeyPressed(ReaderLayer::Key::Help);
        layer.Leave();
    }
    return 0;
}
