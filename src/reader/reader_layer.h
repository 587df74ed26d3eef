// The reader's layer beside the player: hurrying while Ctrl is held, the backlog in place of the
// screen, the keys' help, and picking up a playthrough where the reader left it. A script can
// tell none of it: the layer only holds or hurries the script's clock and shows pictures in place
// of the window's own.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/events.h"
#include "platform/graphics.h"
#include "platform/key_map.h"
#include "reader/backlog.h"
#include "reader/saved_state.h"

namespace kirune {

class TForm1;

class ReaderLayer {
public:
    // Listens to the form's grid beside any other listener.
    explicit ReaderLayer(TForm1& form);
    ~ReaderLayer();
    ReaderLayer(const ReaderLayer&) = delete;
    ReaderLayer& operator=(const ReaderLayer&) = delete;

    // An input event, before the field and the program: true when the layer took it, so that
    // neither sees it. The layer takes every input while the backlog or the help is shown, and
    // the keys that open them; Ctrl held hurries and is left to the others.
    bool Input(const Event& event);

    // Ctrl held or released: the script's clock hurries exactly while it is held.
    void SetHurry(bool held);
    // What a reader's key asks for: true when the layer took it. Any key closes the help; while
    // the backlog is shown, End and Escape (BacklogLeave) go back and every other key is the
    // backlog's, so that nothing is typed unseen.
    enum class Key { Other, Up, Down, Leave, Help };
    bool KeyPressed(Key key);
    // The wheel turned by `notches` (negative: up, towards older rows).
    bool Wheel(int notches);
    bool ShowingBacklog() const { return rowsUp_ > 0; }
    bool ShowingHelp() const { return help_; }
    // Back to the window's own picture, whatever is shown.
    void Leave();

    const Backlog& Rows() const { return backlog_; }
    Backlog& Rows() { return backlog_; }

    // Saving and resuming. The state is taken only at rest: at an input prompt or between lines.
    SavedState Capture() const;
    // Puts the form in the saved state; false, with the reason, when the state is not for the
    // form's script.
    bool Restore(const SavedState& state, std::string& problem);

    // Called at each input prompt, once the tick that opened it is over.
    std::function<void()> OnPrompt;

private:
    void ScrollTo(std::size_t rowsUp);
    void Show();

    void HideField();
    void ShowField();

    TForm1& form_;
    Backlog backlog_;
    bool fieldHidden_ = false;
    bool hurryArmed_ = true;           // a prompt ends a hurry until Ctrl is pressed anew
    std::set<std::uint16_t> taken_;    // keys pressed into the layer, whose release is its too
    bool textAfterTakenKey_ = false;   // the text a taken key types is the layer's too
    TBitmap view_;
    TBitmap glyph_;  // the scratch cell the rows are drawn with
    std::size_t rowsUp_ = 0;
    bool help_ = false;
};

// The reader's keys, as the help lists them (code page 932 lines).
extern const char* const kReaderKeysHelp[];

}  // namespace kirune
