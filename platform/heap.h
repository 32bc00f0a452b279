#pragma once
// What the soak and the memory benchmarks ask of the heap. The heap itself is jemalloc, linked
// into every program of an ordinary build (platform/CMakeLists.txt): a doll's rasters are made on
// a score of threads and freed all at once when the doll goes, and jemalloc hands such pages back
// to the system without being told (docs/reliability.md). Sanitizer builds keep their own
// allocator, and these two then report what they can.

#include <optional>

namespace platform {

// Hands the pages of freed blocks back to the system now rather than in a few seconds, so that a
// reading of resident memory counts what the program holds, not what the heap keeps in reserve.
void release_free_memory();

// The same, done soon on a thread of its own, so the caller does not wait for it: for the moments
// the game lets a lot go at once (a doll tapped away, a read's scratch memory). jemalloc hands
// freed pages back only as later allocations tick its decay clock, so an idle game kept a doll's
// worth of them resident for good, and a freed page of one thread's arena is no help to another's.
// Asks made while a release is under way are served by one more.
void release_free_memory_soon();

// MiB in live blocks, whatever the heap keeps around them; empty when the heap cannot say.
std::optional<double> heap_in_use_mib();

}  // namespace platform
