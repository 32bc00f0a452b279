#include "platform/sdl/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace platform::sdl {

namespace {

XErrorHandler before = nullptr;  // Xlib's default: says what failed and ends the process

int on_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return before(display, error);
}

}  // namespace

void ignore_wakeups_of_closed_windows() {
    if (before) return;
    before = XSetErrorHandler(&on_x_error);
    if (!before) XSetErrorHandler(nullptr);  // nothing to hand the rest to: Xlib's own, as before
}

}  // namespace platform::sdl
