// What each input means, decided in one place and in one order: the reader's keys first (the
// picture's scale, fullscreen), then the field's editing, then the program's own key release. A
// key the reader's layer takes never reaches the field or the program. Every backend reports its
// raw events here; none edits the field itself (a field that is a control of the system's own
// edits itself, and only its keys pass through).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/events.h"

namespace kirune {

class Backend;
class TEdit;

// The reader's keys, which belong to the window and not to the script: the picture's scale and
// fullscreen, which the backend carries out; the backlog and the help, which the reader's layer
// does; and StopSpeech (Escape), which silences what the player speaks.
enum class ReaderAction { None, ScaleUp, ScaleDown, ToggleFullscreen, BacklogUp, BacklogDown, Help, StopSpeech };

// What the reader's layer makes of a key press; None when the key is not one of its own.
ReaderAction ReaderActionOf(std::uint16_t key, TShiftState shift);

// What a key press does to the open field.
enum class FieldAction { None, DeleteBackward, DeleteForward, MoveLeft, MoveRight, MoveHome, MoveEnd, Paste };

FieldAction FieldActionOf(std::uint16_t key, TShiftState shift);

// The key named by a virtual-key number, the numbering the Windows API and the browsers' keyCode
// share (with the few numbers some browsers use instead); kKeyNone for any key without a name.
KeyCode KeyOfVirtualKey(unsigned code);

// The key called `name` in lower case ("ctrl", "pageup", "f1", "a", "return", "plus" ...), as
// scripted key presses name them; kKeyNone when there is no such name.
KeyCode KeyOfName(std::string_view name);

// The text a paste types: the clipboard's up to its first line break.
std::string PastedLine(const std::string& text);

// The state between events: Enter presses not yet released, a composition in progress, the
// reader's keys held down.
class KeyMap {
public:
    // What an input event comes to, beyond what it did to the field.
    struct Outcome {
        ReaderAction Reader = ReaderAction::None;  // for the window to carry out
        std::optional<Event> ProgramKey;           // the key release the program sees
    };

    // Applies an input event to the field (null: there is none). The backend says whether its
    // field edits itself and supplies the clipboard's text.
    Outcome Apply(const Event& event, TEdit* field, Backend& backend);

    // The field moved, opened or closed; closing it ends a composition.
    void FieldChanged(const TEdit& field);
    // True while the input method composes in the open field.
    bool Composing() const { return composing_; }

private:
    struct EnterKey {
        bool Pressed = false;
        bool Confirming = false;  // the input method took the press (or a repeat of it)
    };

    Outcome KeyDown(const Event& event, TEdit* field, Backend& backend);
    Outcome KeyUp(const Event& event);
    void TypeText(const std::string& text, TEdit* field);
    void SetComposition(const Event& event, TEdit* field);
    void KeepCompositionOnFocusLoss(TEdit* field);
    static void Paste(TEdit& field, const std::string& text);
    static bool FieldOpen(const TEdit* field);
    EnterKey& EnterKeyOf(std::uint16_t key) { return enterKeys_[key == kKeyKeypadEnter ? 1 : 0]; }

    std::array<EnterKey, 2> enterKeys_{};  // Return, keypad Enter
    bool composing_ = false;
    std::string keptOnFocusLoss_;          // a composition the field took when the focus went
    std::set<std::uint16_t> readerKeys_;   // the reader's keys being held
    bool textAfterReaderKey_ = false;      // text a reader's key types (the '=' of Ctrl+=) is not the field's
};

}  // namespace kirune
