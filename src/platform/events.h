// What a backend reports: raw events in the platform's own terms, the same on every system. Keys
// are reported by name, pressed and released; text, the input method's composition and pasted
// text as they come. What they mean is decided in one place (key_map.h).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace kirune {

// Modifier keys held at a key event. The program sees Shift, Alt and Ctrl; Meta (the system's
// own key: Windows, Command, Super) only keeps a key from being one of the reader's.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssMeta = 8 };
using TShiftState = unsigned;

// Keys by name. Each name's number is the key code the program sees on release; a key without
// a name here is reported as kKeyNone, and the program sees 0 for every such key.
enum KeyCode : std::uint16_t {
    kKeyNone = 0,
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyReturn = 13,
    kKeyShift = 16,
    kKeyCtrl = 17,
    kKeyAlt = 18,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
    kKeyDelete = 46,
    kKey0 = '0',  // the digits run '0'..'9'
    kKey9 = '9',
    kKeyA = 'A',  // the letters run 'A'..'Z'
    kKeyZ = 'Z',
    kKeyKeypadPlus = 0x6B,
    kKeyKeypadMinus = 0x6D,
    kKeyF1 = 112,  // the function keys run F1..F12
    kKeyF11 = 122,
    kKeyF12 = 123,
    kKeySemicolon = 0xBA,  // ';' (on Japanese keyboards Shift gives '+')
    kKeyPlus = 0xBB,       // the key of '=' and '+' beside Backspace, or one that types '+' itself
    kKeyMinus = 0xBD,
    kKeyKeypadEnter = 0x10D,  // the program sees it as Return
};

// Backend events.
enum class EventKind {
    Expose,        // the window needs repainting
    CloseRequest,  // the close button, the window manager's close, Alt+F4
    KeyDown,       // a key pressed (Repeat: again, held down); Key and Shift say which
    KeyUp,         // a key released; Key and Shift say which
    TypeText,      // text typed or committed by the input method (code page 932 bytes in Text)
    Composition,   // the input method's text being composed (Text), empty when it ended
    Paste,         // the clipboard's text, pasted by the system (Text, whole)
    FocusLost,     // the window lost the keyboard focus
    Wheel,         // the mouse wheel turned: Wheel notches, positive away from the user
    DropFile,      // a file dropped onto the window (its path, as the system spells it, in Text)
};

struct Event {
    EventKind Kind = EventKind::Expose;
    std::uint16_t Key = kKeyNone;
    TShiftState Shift = 0;
    std::string Text;
    bool Repeat = false;
    // A key press the input method took (to convert or confirm its composition): it never edits
    // the field, and an Enter pressed so never completes an input.
    bool ImeKey = false;
    // A composition's cursor, in bytes of Text (negative: at its end), and the length in bytes
    // of the clause being converted, which starts there (0: none).
    int Cursor = -1;
    int ClauseLength = 0;
    int Wheel = 0;
};

}  // namespace kirune
