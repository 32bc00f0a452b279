#pragma once
// Reading SDL events into the game's terms. SDL types stay inside platform/sdl/.

#include <SDL.h>

#include <optional>

namespace platform::sdl {

// Whether an event says the app has come to the foreground (true) or gone to the background
// (false); nullopt for every other event.
std::optional<bool> focus_change(const SDL_Event& event);

}  // namespace platform::sdl
