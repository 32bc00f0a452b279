// The keyboard's bindings: modifiers choose between the bindings of one key, and a held key
// moves the focus on but never taps, switches or quits again.

#include <gtest/gtest.h>

#include <optional>

#include "platform/sdl/keys.h"

namespace {

using platform::sdl::key_action;
using platform::sdl::KeyAction;

TEST(Keys, ModifiersAndRepeatsChooseTheAction) {
    struct Case {
        SDL_Keycode key;
        Uint16 modifiers;
        bool repeat;
        std::optional<KeyAction> action;
    };
    const Case cases[] = {
        {SDLK_TAB, KMOD_NONE, false, KeyAction::next},
        {SDLK_TAB, KMOD_LSHIFT, false, KeyAction::previous},
        {SDLK_TAB, KMOD_NONE, true, KeyAction::next},  // held: the ring moves on
        {SDLK_RETURN, KMOD_NONE, false, KeyAction::tap},
        {SDLK_RETURN, KMOD_NUM, false, KeyAction::tap},  // Num Lock changes nothing
        {SDLK_RETURN, KMOD_NONE, true, std::nullopt},    // held: one tap only
        {SDLK_RETURN, KMOD_LALT, false, KeyAction::full_screen},
        {SDLK_SPACE, KMOD_NONE, false, KeyAction::tap},
        {SDLK_SPACE, KMOD_LCTRL, false, std::nullopt},
        {SDLK_F11, KMOD_NONE, false, KeyAction::full_screen},
        {SDLK_F11, KMOD_NONE, true, std::nullopt},
        {SDLK_q, KMOD_RCTRL, false, KeyAction::quit},
        {SDLK_q, KMOD_NONE, false, std::nullopt},
        {SDLK_DOWN, KMOD_NONE, true, KeyAction::down},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_action(c.key, c.modifiers, c.repeat), c.action)
            << SDL_GetKeyName(c.key) << " mod " << c.modifiers << " repeat " << c.repeat;
    }
}

}  // namespace
