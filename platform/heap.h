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

// MiB in live blocks, whatever the heap keeps around them; empty when the heap cannot say.
std::optional<double> heap_in_use_mib();

}  // namespace platform
