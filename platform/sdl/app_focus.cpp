/*
 * Sorts SDL events into becoming active (true), becoming inactive (false) and neither (empty), so
 * that a caller changes its state only when a value comes back.
 */
#include "platform/sdl/app_focus.h"

#include "platform/sdl/sdl_events.h"

namespace platform::sdl {

std::optional<bool> focus_change(const SDL_Event& event) {
    switch (event.type) {
        case SDL_APP_WILLENTERBACKGROUND:
            return false;
        case SDL_APP_DIDENTERFOREGROUND:
            return true;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                // Minimising may follow a lost focus, giving false twice; AppFocus drops the
                // repeat.
                case SDL_WINDOWEVENT_MINIMIZED:
                    return false;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                    return true;
                default:
                    return std::nullopt;
            }
        default:
            return std::nullopt;
    }
}

}  // namespace platform::sdl
