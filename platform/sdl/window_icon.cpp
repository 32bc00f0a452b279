/*
 * Parses the embedded SVG, lets cairo paint it straight into an SDL surface's pixels, converts
 * them in place and gives the surface to the window. The cairo surface only borrows those pixels,
 * so it is flushed and destroyed before they are converted or freed. A failure on the way releases
 * what was made and leaves the window's icon as it was.
 */
#include "platform/sdl/window_icon.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdint>
#include <cstring>

#include "window_icon_svg.h"

namespace platform::sdl {

namespace {
constexpr int kIconSize = 128;  // window managers scale it down for the taskbar
}

void set_window_icon(SDL_Window* window) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(kIconSvg),
                                                   std::strlen(kIconSvg), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return;
    }
    // Both formats hold a pixel as one native-endian 32-bit word with alpha in the top byte, so
    // the two libraries can share the buffer.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, kIconSize, kIconSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            static_cast<unsigned char*>(icon->pixels), CAIRO_FORMAT_ARGB32, kIconSize, kIconSize,
            icon->pitch);
        cairo_t* cr = cairo_create(surface);
        const RsvgRectangle viewport{0, 0, kIconSize, kIconSize};
        const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        // cairo's pixels are premultiplied; SDL's icons are not.
        for (int y = 0; drawn && y < kIconSize; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
            for (int x = 0; x < kIconSize; ++x) {
                const uint32_t p = row[x], a = p >> 24;
                // Alpha 0 would divide by zero below; opaque pixels are the same in both forms.
                if (a == 0 || a == 255) continue;
                auto straight = [&](int shift) {
                    // Rounds to nearest: at alpha 128, a stored 64 becomes (64 * 255 + 64) / 128 =
                    // 128.
                    return (((p >> shift) & 0xff) * 255 + a / 2) / a;
                };
                row[x] = a << 24 | straight(16) << 16 | straight(8) << 8 | straight(0);
            }
        }
        if (drawn) SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    g_object_unref(handle);
}

}  // namespace platform::sdl
