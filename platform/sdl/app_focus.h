#pragma once
// The app's activate and deactivate notifications on the desktop: the shared de-duplicating
// AppFocus, fed from SDL's window and app events (focus_change, in sdl_events.h).

#include "platform/app_focus.h"

namespace platform::sdl {

using platform::AppFocus;

}  // namespace platform::sdl
