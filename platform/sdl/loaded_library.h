#pragma once
// Libraries the desktop loads when it first needs them (dlopen) rather than at exec: GTK for the
// save dialog, SDL_mixer for the sound. Each is loaded once and never unloaded.

#include <type_traits>

namespace platform::sdl {

// The library, or null with "dollhouse: cannot load <what>: <why>" on stderr.
void* load_library(const char* file, const char* what);

// The library's function of that name, or null with "dollhouse: <what> has no <name>" on stderr.
void* library_function(void* library, const char* name, const char* what);

// Sets `function` to the library's function of that name; false (said on stderr) where it has none.
template <class Function>
bool load_function(void* library, Function*& function, const char* name, const char* what) {
    static_assert(std::is_function_v<Function>);
    function = reinterpret_cast<Function*>(library_function(library, name, what));
    return function != nullptr;
}

}  // namespace platform::sdl
