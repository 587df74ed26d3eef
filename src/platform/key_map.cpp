// What each input means: the reader's keys, then the field, then the program.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/key_map.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/controls.h"

namespace kirune {

namespace {

enum class ShiftRule { Any, Held, NotHeld };

// A reader's key: the key, whether Ctrl is held and what Shift must be. Alt and Meta are never
// held with one, so that the system's own combinations stay the system's.
struct ReaderKey {
    std::uint16_t Key;
    bool Ctrl;
    ShiftRule Shift;
    ReaderAction Action;
};

constexpr ReaderKey kReaderKeys[] = {
    // Plus is Shift+= on US keyboards and Shift+; on Japanese ones; the unshifted key counts too.
    {kKeyPlus, true, ShiftRule::Any, ReaderAction::ScaleUp},
    {kKeyKeypadPlus, true, ShiftRule::Any, ReaderAction::ScaleUp},
    {kKeySemicolon, true, ShiftRule::Held, ReaderAction::ScaleUp},
    {kKeyMinus, true, ShiftRule::Any, ReaderAction::ScaleDown},
    {kKeyKeypadMinus, true, ShiftRule::Any, ReaderAction::ScaleDown},
    {kKeyF11, false, ShiftRule::Any, ReaderAction::ToggleFullscreen},
    {kKeyPageUp, false, ShiftRule::Any, ReaderAction::BacklogUp},
    {kKeyPageDown, false, ShiftRule::Any, ReaderAction::BacklogDown},
    {kKeyF1, false, ShiftRule::Any, ReaderAction::Help},
    {kKeyEscape, false, ShiftRule::Any, ReaderAction::StopSpeech},
};

// The field's editing keys, with Shift or nothing held: with Ctrl, Alt or Meta they are the
// system's or the input method's.
struct FieldKey {
    std::uint16_t Key;
    FieldAction Action;
};

constexpr FieldKey kFieldKeys[] = {
    {kKeyBackspace, FieldAction::DeleteBackward}, {kKeyDelete, FieldAction::DeleteForward}, {kKeyLeft, FieldAction::MoveLeft},
    {kKeyRight, FieldAction::MoveRight},          {kKeyHome, FieldAction::MoveHome},        {kKeyEnd, FieldAction::MoveEnd},
};

bool IsEnter(std::uint16_t key)
{
    return key == kKeyReturn || key == kKeyKeypadEnter;
}

// Repeats of a toggle would only flicker.
bool Toggles(ReaderAction action)
{
    return action == ReaderAction::ToggleFullscreen || action == ReaderAction::Help;
}

}  // namespace

ReaderAction ReaderActionOf(std::uint16_t key, TShiftState shift)
{
    if ((shift & (ssAlt | ssMeta)) != 0) return ReaderAction::None;
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool held = (shift & ssShift) != 0;
    for (const ReaderKey& row : kReaderKeys) {
        if (row.Key != key || row.Ctrl != ctrl) continue;
        if ((row.Shift == ShiftRule::Held && !held) || (row.Shift == ShiftRule::NotHeld && held)) continue;
        return row.Action;
    }
    return ReaderAction::None;
}

FieldAction FieldActionOf(std::uint16_t key, TShiftState shift)
{
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool other = (shift & (ssAlt | ssMeta)) != 0;
    if (other) return FieldAction::None;
    if (key == 'V' && ctrl) return FieldAction::Paste;
    if (key == kKeyInsert && !ctrl && (shift & ssShift) != 0) return FieldAction::Paste;
    if (ctrl) return FieldAction::None;
    for (const FieldKey& row : kFieldKeys) {
        if (row.Key == key) return row.Action;
    }
    return FieldAction::None;
}

KeyCode KeyOfVirtualKey(unsigned code)
{
    if ((code >= kKey0 && code <= kKey9) || (code >= kKeyA && code <= kKeyZ) || (code >= kKeyF1 && code <= kKeyF12)) return static_cast<KeyCode>(code);
    switch (code) {
    case kKeyBackspace: case kKeyTab: case kKeyReturn: case kKeyShift: case kKeyCtrl: case kKeyAlt: case kKeyEscape:
    case kKeySpace: case kKeyPageUp: case kKeyPageDown: case kKeyEnd: case kKeyHome: case kKeyLeft: case kKeyUp:
    case kKeyRight: case kKeyDown: case kKeyInsert: case kKeyDelete: case kKeyKeypadPlus: case kKeyKeypadMinus:
    case kKeySemicolon: case kKeyPlus: case kKeyMinus:
        return static_cast<KeyCode>(code);
    // Some browsers number these three keys by their characters instead.
    case 59: return kKeySemicolon;
    case 61: return kKeyPlus;
    case 173: return kKeyMinus;
    default: return kKeyNone;
    }
}

KeyCode KeyOfName(std::string_view name)
{
    struct Named {
        std::string_view Name;
        KeyCode Key;
    };
    static constexpr Named kNames[] = {
        {"backspace", kKeyBackspace}, {"tab", kKeyTab}, {"return", kKeyReturn}, {"enter", kKeyReturn},
        {"kpenter", kKeyKeypadEnter}, {"shift", kKeyShift}, {"ctrl", kKeyCtrl}, {"alt", kKeyAlt},
        {"escape", kKeyEscape}, {"esc", kKeyEscape}, {"space", kKeySpace}, {"pageup", kKeyPageUp},
        {"pagedown", kKeyPageDown}, {"end", kKeyEnd}, {"home", kKeyHome}, {"left", kKeyLeft},
        {"up", kKeyUp}, {"right", kKeyRight}, {"down", kKeyDown}, {"insert", kKeyInsert},
        {"delete", kKeyDelete}, {"plus", kKeyPlus}, {"minus", kKeyMinus}, {"semicolon", kKeySemicolon},
        {"kpplus", kKeyKeypadPlus}, {"kpminus", kKeyKeypadMinus},
    };
    for (const Named& named : kNames) {
        if (named.Name == name) return named.Key;
    }
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
        return static_cast<KeyCode>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0]);
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int number = 0;
        for (const char c : name.substr(1)) number = c >= '0' && c <= '9' ? number * 10 + (c - '0') : 99;
        if (number >= 1 && number <= 12) return static_cast<KeyCode>(kKeyF1 + number - 1);
    }
    return kKeyNone;
}

std::string PastedLine(const std::string& text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

bool KeyMap::FieldOpen(const TEdit* field)
{
    return field != nullptr && field->Visible() && field->Focused();
}

KeyMap::Outcome KeyMap::Apply(const Event& event, TEdit* field, Backend& backend)
{
    // A field of the system's own edits itself: only the keys pass through here.
    TEdit* editable = backend.FieldEditsItself() ? nullptr : field;
    switch (event.Kind) {
    case EventKind::KeyDown:
        return KeyDown(event, editable, backend);
    case EventKind::KeyUp:
        return KeyUp(event);
    case EventKind::TypeText:
        TypeText(event.Text, editable);
        break;
    case EventKind::Composition:
        SetComposition(event, editable);
        break;
    case EventKind::Paste:
        if (FieldOpen(editable)) Paste(*editable, event.Text);
        break;
    case EventKind::FocusLost:
        KeepCompositionOnFocusLoss(editable);
        break;
    default:
        break;
    }
    return {};
}

KeyMap::Outcome KeyMap::KeyDown(const Event& event, TEdit* field, Backend& backend)
{
    textAfterReaderKey_ = false;
    // First the reader's keys. Their release is kept from the program too. Escape while the
    // input method composes is the input method's, to cancel the composition.
    const ReaderAction action = ReaderActionOf(event.Key, event.Shift);
    const bool imeTakes = action == ReaderAction::StopSpeech && (composing_ || event.ImeKey);
    if (action != ReaderAction::None && !imeTakes) {
        readerKeys_.insert(event.Key);
        textAfterReaderKey_ = true;
        if (event.Repeat && Toggles(action)) return {};
        return {action, std::nullopt};
    }
    if (IsEnter(event.Key)) {
        EnterKey& enter = EnterKeyOf(event.Key);
        const bool confirming = composing_ || event.ImeKey;
        if (!event.Repeat) enter = EnterKey{true, confirming};
        else enter.Confirming = enter.Confirming || confirming;
        return {};
    }
    keptOnFocusLoss_.clear();
    // Then the field; keys that reach us during a composition are the input method's business.
    if (!FieldOpen(field) || composing_ || event.ImeKey) return {};
    switch (FieldActionOf(event.Key, event.Shift)) {
    case FieldAction::DeleteBackward: field->DeleteBackward(); break;
    case FieldAction::DeleteForward: field->DeleteForward(); break;
    case FieldAction::MoveLeft: field->MoveLeft(); break;
    case FieldAction::MoveRight: field->MoveRight(); break;
    case FieldAction::MoveHome: field->MoveHome(); break;
    case FieldAction::MoveEnd: field->MoveEnd(); break;
    case FieldAction::Paste:
        if (const std::optional<std::string> text = backend.ClipboardText()) Paste(*field, *text);
        break;
    case FieldAction::None: break;
    }
    return {};
}

KeyMap::Outcome KeyMap::KeyUp(const Event& event)
{
    textAfterReaderKey_ = false;
    if (readerKeys_.erase(event.Key) != 0) return {};
    if (IsEnter(event.Key)) {
        // The release of an Enter that confirmed a composition is ignored, so confirming never
        // completes an input. A release whose press we never saw went to the input method.
        EnterKey& enter = EnterKeyOf(event.Key);
        const bool confirming = !enter.Pressed || enter.Confirming;
        enter = EnterKey{};
        if (confirming) return {};
    }
    // Last, the program: it sees Return for either Enter, and only Shift, Alt and Ctrl.
    Event release = event;
    if (event.Key == kKeyKeypadEnter) release.Key = kKeyReturn;
    release.Shift = event.Shift & (ssShift | ssAlt | ssCtrl);
    return {ReaderAction::None, release};
}

void KeyMap::TypeText(const std::string& text, TEdit* field)
{
    if (textAfterReaderKey_) return;
    // An input method that commits its composition itself when the focus goes sends what the
    // field already took when the focus went.
    const bool taken = !keptOnFocusLoss_.empty() && text == keptOnFocusLoss_;
    keptOnFocusLoss_.clear();
    if (FieldOpen(field) && !taken && !text.empty()) field->InsertText(text);
}

void KeyMap::SetComposition(const Event& event, TEdit* field)
{
    const bool open = FieldOpen(field);
    composing_ = open && !event.Text.empty();
    if (!open) return;
    if (composing_) keptOnFocusLoss_.clear();
    const std::string& text = event.Text;
    const std::size_t cursor = event.Cursor < 0 ? text.size() : std::min(static_cast<std::size_t>(event.Cursor), text.size());
    const std::size_t clause = std::min(static_cast<std::size_t>(std::max(event.ClauseLength, 0)), text.size() - cursor);
    if (text != field->Composition() || cursor != field->CompositionCursor() || clause != field->ClauseLength()) field->SetComposition(text, cursor, clause);
}

// Input methods drop their composition when the window loses the focus; what the user typed goes
// into the field as it stands, so nothing is lost and nothing shows that the input method no
// longer holds.
void KeyMap::KeepCompositionOnFocusLoss(TEdit* field)
{
    if (!FieldOpen(field) || field->Composition().empty()) return;
    keptOnFocusLoss_ = field->Composition();
    composing_ = false;
    field->CommitComposition();
}

void KeyMap::Paste(TEdit& field, const std::string& text)
{
    const std::string line = PastedLine(text);
    if (!line.empty()) field.InsertText(line);
}

void KeyMap::FieldChanged(const TEdit& field)
{
    if (!FieldOpen(&field)) composing_ = false;
}

}  // namespace kirune
