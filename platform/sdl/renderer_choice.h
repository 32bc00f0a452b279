#pragma once
// Which of SDL's renderers the game's window asks for. SDL reports every one of its drivers as
// accelerated, also OpenGL where the only OpenGL is Mesa's software one (a display with no
// direct rendering: Xvfb, a remote display), whose start costs about 100 ms of CPU for nothing:
// SDL's own software renderer draws the game's one streamed texture as fast. So the window asks
// for the software renderer where the X display cannot render directly; elsewhere SDL's default.

#include <SDL.h>

namespace platform::sdl {

enum class RendererChoice {
    sdl_default,  // SDL's first driver that works (OpenGL where there is one)
    software,     // SDL's software renderer, drawing straight into the window's X image
};

// `asked`: SDL_RENDER_DRIVER as the user set it (null or empty: not set), which always wins;
// `video_driver`: SDL's current one; `direct_rendering`: what display_renders_directly says.
RendererChoice choose_renderer(const char* asked, const char* video_driver, bool direct_rendering);

// Whether the window's X display can give a client direct rendering: a local connection to a
// server offering DRI3 or DRI2 (or NVIDIA's own GLX). One round trip; true where the window is
// not an X11 one.
bool display_renders_directly(SDL_Window* window);

// Asks SDL for the renderer chosen for this window (hints the user's environment overrides).
void prefer_renderer(SDL_Window* window);

}  // namespace platform::sdl
