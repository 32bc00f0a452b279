/*
 * Wraps dlopen and dlsym so that a failure is printed and returned as null, leaving the caller to
 * carry on without the library.
 */
#include "platform/sdl/loaded_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace platform::sdl {

void* load_library(const char* file, const char* what) {
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        std::fprintf(stderr, "dollhouse: cannot load %s: %s\n", what, why ? why : "not found");
    }
    return library;
}

void* library_function(void* library, const char* name, const char* what) {
    void* function = dlsym(library, name);
    if (!function) std::fprintf(stderr, "dollhouse: %s has no %s\n", what, name);
    return function;
}

}  // namespace platform::sdl
