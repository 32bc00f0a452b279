// Put before the game (LD_PRELOAD) by the scenarios of a missing library: the library whose file
// name holds DOLLHOUSE_HIDDEN ("libgtk-3", "libSDL2_mixer") cannot be loaded at run time, as on a
// machine without it. Every other library loads as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

void* dlopen(const char* file, int flags) {
    static void* (*real)(const char*, int);
    if (!real) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    const char* hidden = getenv("DOLLHOUSE_HIDDEN");
    if (file && hidden && *hidden && strstr(file, hidden)) return NULL;
    return real(file, flags);
}
