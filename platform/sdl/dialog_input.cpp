/*
 * Sorts events during a modal dialog: presses raise it, releases and wheel turns go no further.
 */
#include "platform/sdl/sdl_events.h"

namespace platform::sdl {

UnderDialog under_dialog(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_FINGERDOWN:
        case SDL_KEYDOWN:
            return UnderDialog::raise;
        case SDL_MOUSEBUTTONUP:
        case SDL_FINGERUP:
        case SDL_MOUSEWHEEL:
            return UnderDialog::hold;
        // Window events must still reach the game's window; motion and key releases pass too.
        default:
            return UnderDialog::pass;
    }
}

}  // namespace platform::sdl
