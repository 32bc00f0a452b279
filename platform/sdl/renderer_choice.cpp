#include "platform/sdl/renderer_choice.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/socket.h>

#include <cstring>
#include <initializer_list>

namespace platform::sdl {

RendererChoice choose_renderer(const char* asked, const char* video_driver, bool direct_rendering) {
    if (asked && *asked) return RendererChoice::sdl_default;  // SDL honours it
    if (!video_driver || std::strcmp(video_driver, "x11") != 0) return RendererChoice::sdl_default;
    return direct_rendering ? RendererChoice::sdl_default : RendererChoice::software;
}

bool display_renders_directly(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    // Direct rendering passes buffers as file descriptors: only over a local socket (a display
    // forwarded over ssh is a TCP connection, whatever extensions its server offers).
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) !=
            0 ||
        address.ss_family != AF_UNIX) {
        return false;
    }
    int opcode = 0, event = 0, error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        if (XQueryExtension(display, extension, &opcode, &event, &error)) return true;
    }
    return false;
}

void prefer_renderer(SDL_Window* window) {
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const char* video = SDL_GetCurrentVideoDriver();
    // The display is asked only where its answer counts.
    const bool direct = choose_renderer(asked, video, false) != RendererChoice::software ||
                        display_renders_directly(window);
    if (choose_renderer(asked, video, direct) != RendererChoice::software) return;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Otherwise SDL makes a GL context to decide how to reach the window's pixels: exactly the
    // cost this choice avoids. X's shared-memory image is the fast way here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace platform::sdl
