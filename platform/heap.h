#pragma once
// The allocator set up for the game's pattern of memory use. Programs that play the game call it
// first thing in main, before any thread starts, with main's argv.

namespace platform {

// A doll's rasters are made on many threads and freed all at once when the doll goes. Two glibc
// habits then make resident memory creep up or wander from one doll switch to the next while the
// memory in use stays flat (docs/reliability.md):
// - Each time glibc frees a large mapped block it raises its threshold for mapping blocks on
//   their own, so soon every raster lands in the threads' heaps and leaves holes there. A fixed
//   threshold of 2 MiB keeps large blocks mapped, handed back as soon as they are freed.
//   Smaller thresholds cost a zoomed frame more than they save.
// - Every thread keeps a small cache of freed blocks, which pins pages of the heaps that could
//   otherwise be handed back; with a score of worker threads that is several MiB, changing with
//   whatever each last freed. glibc reads that setting only at start, from GLIBC_TUNABLES, so
//   the program starts itself once more with the caches turned off (unless GLIBC_TUNABLES says
//   otherwise already). Without argv, or if that fails, the program goes on with them.
void configure_heap(char** argv);

// Whether configure_heap does anything: only on glibc, and not in a sanitizer build, whose
// allocator replaces glibc's (and trips over glibc's thread exit with the caches off).
bool heap_configurable();

}  // namespace platform
