#pragma once
// The keyboard's bindings: one table, read by the window (docs/desktop.md lists them).

#include <SDL.h>

#include <optional>

namespace platform::sdl {

enum class KeyAction {
    next,      // focus the next control
    previous,  // focus the previous one
    tap,       // tap the focused control
    left,
    right,
    up,
    down,         // move the focus within a panel
    full_screen,  // toggle full screen
    leave_full_screen,
    quit,
};

// What a key press does, or nullopt for keys the game does not use. `repeat` is SDL's key
// repeat: held keys move the focus on, but never tap, switch or quit twice.
std::optional<KeyAction> key_action(SDL_Keycode key, Uint16 modifiers, bool repeat);

}  // namespace platform::sdl
