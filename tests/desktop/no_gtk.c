// Put before the game (LD_PRELOAD) by the save-without-gtk scenario: GTK cannot be loaded, as on a
// machine without it. Every other library loads as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen(const char* file, int flags) {
    static void* (*real)(const char*, int);
    if (!real) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (file && strstr(file, "libgtk-3")) return NULL;
    return real(file, flags);
}
