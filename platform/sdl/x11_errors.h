#pragma once
// X errors the game outlives. SDL 2.26 wakes its waiting event loop by sending an X event to the
// game's window from a second connection, and can still send one as the window is destroyed, at
// the game's end: the X server, busy, may then run the window's destruction first and answer the
// wake-up with BadWindow, which Xlib's default handler turns into exit(1), a failure after a
// clean close. A wake-up for a window that is gone wakes nothing that still exists, so that
// error alone is ignored; every other X error goes on to Xlib's handler as before.

namespace platform::sdl {

// Call before SDL starts its video: SDL chains to the handler it finds and puts it back as it
// ends, which is when that error is read (closing its connections). Harmless off X11.
void ignore_wakeups_of_closed_windows();

}  // namespace platform::sdl
