#pragma once
// Reading SDL events into the game's terms. SDL types stay inside platform/sdl/.

#include <SDL.h>

#include <optional>

namespace platform::sdl {

// Whether an event says the app has come to the foreground (true) or gone to the background
// (false); nullopt for every other event.
std::optional<bool> focus_change(const SDL_Event& event);

// What becomes of an event for the game's window while a dialog is modal to it: it goes through
// (moves, window events), is held back (a release, a wheel turn), or is held back and brings the
// dialog up (a press of a button, a finger or a key), so that no tap lands under the dialog.
enum class UnderDialog { pass, hold, raise };
UnderDialog under_dialog(const SDL_Event& event);

}  // namespace platform::sdl
