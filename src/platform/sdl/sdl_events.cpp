// SDL's events in the platform's own terms.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_events.h"

#include <string>

#include "platform/encoding.h"

namespace kirune {

namespace {

// The input method's text being composed, in UTF-8; `start` is its cursor in characters
// (negative: none given), and `length` the length of the clause being converted, which starts
// there (0 or negative: none). Offsets become bytes of code page 932.
Event Composition(const std::string& utf8, int start, int length)
{
    // The platform event starts with the composition converted to code page 932; Cursor and
    // ClauseLength are set below only when SDL gives a cursor, and otherwise keep the Event's own
    // initial values.
    Event event{EventKind::Composition, kKeyNone, 0, Utf8ToCp932(utf8)};
    if (start >= 0) {
        const std::size_t cursor = Cp932SizeOfUtf8Prefix(utf8, static_cast<std::size_t>(start));
        event.Cursor = static_cast<int>(cursor);
        // The clause's byte length is the difference of two prefix sizes. For example, with "かな",
        // start 1 and length 1, the cursor is 2 bytes and the prefix through the clause is 4, so
        // ClauseLength is 2.
        if (length > 0) event.ClauseLength = static_cast<int>(Cp932SizeOfUtf8Prefix(utf8, static_cast<std::size_t>(start) + static_cast<std::size_t>(length)) - cursor);
    }
    return event;
}

Event Key(EventKind kind, const SDL_KeyboardEvent& key)
{
    // KeyDown and KeyUp share this path, and Repeat is true for SDL's auto-repeated presses.
    Event event{kind, KeyOf(key.keysym.sym), ShiftOf(key.keysym.mod), {}};
    event.Repeat = key.repeat != 0;
    return event;
}

}  // namespace

KeyCode KeyOf(SDL_Keycode key)
{
    // These ranges rely on SDL's letter, digit and F1–F12 codes being consecutive, and on the
    // platform's codes being consecutive in the same order. For example, SDLK_c becomes kKeyA + 2.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(kKeyA + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(kKey0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<KeyCode>(kKeyF1 + (key - SDLK_F1));
    switch (key) {
    case SDLK_RETURN: return kKeyReturn;
    case SDLK_KP_ENTER: return kKeyKeypadEnter;
    case SDLK_BACKSPACE: return kKeyBackspace;
    case SDLK_TAB: return kKeyTab;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return kKeyShift;
    case SDLK_LCTRL: case SDLK_RCTRL: return kKeyCtrl;
    case SDLK_LALT: case SDLK_RALT: return kKeyAlt;
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_SPACE: return kKeySpace;
    case SDLK_PAGEUP: return kKeyPageUp;
    case SDLK_PAGEDOWN: return kKeyPageDown;
    case SDLK_END: return kKeyEnd;
    case SDLK_HOME: return kKeyHome;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_UP: return kKeyUp;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_INSERT: return kKeyInsert;
    case SDLK_DELETE: return kKeyDelete;
    // Both keycodes give kKeyPlus, so the key counts with or without shift.
    case SDLK_PLUS: case SDLK_EQUALS: return kKeyPlus;
    case SDLK_SEMICOLON: return kKeySemicolon;
    case SDLK_MINUS: return kKeyMinus;
    case SDLK_KP_PLUS: return kKeyKeypadPlus;
    case SDLK_KP_MINUS: return kKeyKeypadMinus;
    // Any key not listed reaches callers as kKeyNone.
    default: return kKeyNone;
    }
}

TShiftState ShiftOf(std::uint16_t mod)
{
    TShiftState shift = 0;
    // Each KMOD_ group covers both the left and right key, so either one sets the flag.
    if (mod & KMOD_SHIFT) shift |= ssShift;
    if (mod & KMOD_CTRL) shift |= ssCtrl;
    if (mod & KMOD_ALT) shift |= ssAlt;
    // The GUI key becomes ssMeta.
    if (mod & KMOD_GUI) shift |= ssMeta;
    return shift;
}

// The event is taken by non-const reference because the dropped-file and long-composition cases
// free SDL's strings here, so each event may be translated only once.
SdlTranslation Translate(SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // Quitting and closing the window both come out as the same CloseRequest.
        return {Event{EventKind::CloseRequest, 0, 0, {}}};
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return {Event{EventKind::CloseRequest, 0, 0, {}}};
        case SDL_WINDOWEVENT_EXPOSED:
            // An uncovered window gives both an Expose event and a relayout.
            return {Event{EventKind::Expose, 0, 0, {}}, true};
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return {Event{EventKind::FocusLost, 0, 0, {}}};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The old window surface is gone; the next one gets the whole picture, placed for the
            // new size.
            return {std::nullopt, true};
        default:
            return {};
        }
    case SDL_KEYDOWN:
        return {Key(EventKind::KeyDown, event.key)};
    case SDL_KEYUP:
        return {Key(EventKind::KeyUp, event.key)};
    case SDL_TEXTINPUT:
        // The text lives inside the event itself, so nothing is freed.
        return {Event{EventKind::TypeText, 0, 0, Utf8ToCp932(event.text.text)}};
    case SDL_TEXTEDITING:
        return {Composition(event.edit.text, event.edit.start, event.edit.length)};
    case SDL_TEXTEDITING_EXT: {
        // The text is copied before SDL_free; a null pointer becomes an empty composition rather
        // than being skipped.
        const std::string text = event.editExt.text != nullptr ? event.editExt.text : "";
        SDL_free(event.editExt.text);
        return {Composition(text, event.editExt.start, event.editExt.length)};
    }
    case SDL_MOUSEWHEEL: {
        Event wheel{EventKind::Wheel, 0, 0, {}};
        // A flipped wheel is negated, so one sign always means one direction. For example, y = 1
        // with FLIPPED gives -1.
        wheel.Wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        return {wheel};
    }
    case SDL_DROPFILE: {
        const std::string path = event.drop.file != nullptr ? event.drop.file : "";
        SDL_free(event.drop.file);
        // The name is freed even when it is empty, and an empty path yields no event.
        if (path.empty()) return {};
        return {Event{EventKind::DropFile, 0, 0, path}};
    }
    default:
        // Unhandled events give neither an event nor a relayout.
        return {};
    }
}

}  // namespace kirune
