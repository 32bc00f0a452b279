// Sets the heap up as the game does, then prints GLIBC_TUNABLES as the program now runs with it.
#include <cstdio>
#include <cstdlib>

#include "platform/heap.h"

int main(int, char** argv) {
    platform::configure_heap(argv);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("%s\n", tunables ? tunables : "");
    return 0;
}
