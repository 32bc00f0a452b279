/*
 * Turns a key press into an action by scanning one table from the top and stopping at the first
 * row whose key and modifiers both match. A repeated press then passes a second test, which lets
 * through focus moves alone.
 */
#include "platform/sdl/keys.h"

#include <array>

namespace platform::sdl {
namespace {

enum class Held { nothing, shift, ctrl, alt };

struct Binding {
    SDL_Keycode key;
    Held held;
    KeyAction action;
};

// Bindings with a modifier come before the same key without one.
constexpr std::array kBindings{
    Binding{SDLK_TAB, Held::shift, KeyAction::previous},
    Binding{SDLK_TAB, Held::nothing, KeyAction::next},
    Binding{SDLK_RETURN, Held::alt, KeyAction::full_screen},
    Binding{SDLK_KP_ENTER, Held::alt, KeyAction::full_screen},
    Binding{SDLK_RETURN, Held::nothing, KeyAction::tap},
    Binding{SDLK_KP_ENTER, Held::nothing, KeyAction::tap},
    Binding{SDLK_SPACE, Held::nothing, KeyAction::tap},
    Binding{SDLK_LEFT, Held::nothing, KeyAction::left},
    Binding{SDLK_RIGHT, Held::nothing, KeyAction::right},
    Binding{SDLK_UP, Held::nothing, KeyAction::up},
    Binding{SDLK_DOWN, Held::nothing, KeyAction::down},
    Binding{SDLK_F11, Held::nothing, KeyAction::full_screen},
    Binding{SDLK_ESCAPE, Held::nothing, KeyAction::leave_full_screen},
    Binding{SDLK_q, Held::ctrl, KeyAction::quit},
};

// Lock keys such as Num Lock are in none of these masks, so they never block a binding. A row that
// needs one modifier tolerates others: Ctrl+Shift+Tab still matches the Shift row, while Ctrl+Tab
// matches neither Tab row.
bool holds(Uint16 modifiers, Held held) {
    switch (held) {
        case Held::nothing:
            return (modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
        case Held::shift:
            return (modifiers & KMOD_SHIFT) != 0;
        case Held::ctrl:
            return (modifiers & KMOD_CTRL) != 0;
        case Held::alt:
            return (modifiers & KMOD_ALT) != 0;
    }
    return false;
}

bool repeats(KeyAction action) {
    switch (action) {
        case KeyAction::next:
        case KeyAction::previous:
        case KeyAction::left:
        case KeyAction::right:
        case KeyAction::up:
        case KeyAction::down:
            return true;
        // A new action counts as non-repeating until it is listed above.
        default:
            return false;
    }
}

}  // namespace

std::optional<KeyAction> key_action(SDL_Keycode key, Uint16 modifiers, bool repeat) {
    for (const Binding& b : kBindings) {
        if (b.key != key || !holds(modifiers, b.held)) continue;
        // Ends the search instead of trying later rows: holding Alt+Return toggles full screen
        // once, and its repeats do nothing.
        if (repeat && !repeats(b.action)) return std::nullopt;
        return b.action;
    }
    return std::nullopt;
}

}  // namespace platform::sdl
