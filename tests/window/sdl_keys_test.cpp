// The names SDL's keys get: the same names as on the other systems, and none for the rest.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <utility>

#include "platform/sdl/sdl_events.h"

namespace kirune {
namespace {

TEST(SdlKeysTest, KeysGetTheirNamesAndEveryOtherKeyNone)
{
    // Both SDLK_EQUALS and SDLK_PLUS name kKeyPlus; the GUI key, F13, the quote, keypad 5, caps
    // lock and SDLK_UNKNOWN have no name and must give kKeyNone.
    const std::pair<SDL_Keycode, KeyCode> cases[] = {
        {SDLK_RETURN, kKeyReturn}, {SDLK_KP_ENTER, kKeyKeypadEnter}, {SDLK_BACKSPACE, kKeyBackspace}, {SDLK_DELETE, kKeyDelete},
        {SDLK_a, kKeyA}, {SDLK_z, kKeyZ}, {SDLK_0, kKey0}, {SDLK_9, kKey9}, {SDLK_F1, kKeyF1}, {SDLK_F11, kKeyF11},
        {SDLK_EQUALS, kKeyPlus}, {SDLK_PLUS, kKeyPlus}, {SDLK_SEMICOLON, kKeySemicolon}, {SDLK_MINUS, kKeyMinus},
        {SDLK_KP_PLUS, kKeyKeypadPlus}, {SDLK_KP_MINUS, kKeyKeypadMinus}, {SDLK_RCTRL, kKeyCtrl},
        {SDLK_LGUI, kKeyNone}, {SDLK_F13, kKeyNone}, {SDLK_QUOTE, kKeyNone}, {SDLK_KP_5, kKeyNone}, {SDLK_CAPSLOCK, kKeyNone},
        {SDLK_UNKNOWN, kKeyNone},
    };
    // SDL_GetKeyName labels a failing case with the key's readable name rather than its number.
    for (const auto& [sdl, key] : cases) EXPECT_EQ(KeyOf(sdl), key) << SDL_GetKeyName(sdl);
}

TEST(SdlKeysTest, TheSystemKeyIsMetaAndBothSidesCount)
{
    // A right Shift and a left Ctrl count alike: either side of a modifier sets its flag.
    EXPECT_EQ(ShiftOf(KMOD_RSHIFT | KMOD_LCTRL), ssShift | ssCtrl);
    EXPECT_EQ(ShiftOf(KMOD_RALT | KMOD_LGUI), ssAlt | ssMeta);
    // Num lock and caps lock are modifier states SDL reports, yet they give no shift flags at all.
    EXPECT_EQ(ShiftOf(KMOD_NUM | KMOD_CAPS), 0u);
}

}  // namespace
}  // namespace kirune
