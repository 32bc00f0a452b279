#pragma once
// The window's icon, drawn from the game's own icon (packaging/dollhouse.svg, built into the
// program), so the taskbar and the window switcher show the game's art.

#include <SDL.h>

namespace platform::sdl {

// Sets the icon; a window without one is only less pretty, so failures are silent.
void set_window_icon(SDL_Window* window);

}  // namespace platform::sdl
