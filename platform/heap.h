#pragma once
// The allocator set up for the game's pattern of memory use. Programs that play the game call it
// first thing in main, before any thread starts.

namespace platform {

// A doll's rasters are made on many threads and freed all at once when the doll goes. glibc
// raises its threshold for mapping a block on its own each time it frees a large mapped block,
// so soon every raster (and every package's bytes) lands in the threads' heaps instead, and the
// holes they leave make resident memory creep up doll switch after doll switch while the memory
// in use stays flat. A fixed threshold of 2 MiB keeps the large blocks mapped and handed back when
// freed. Smaller thresholds cost a zoomed frame more than they save (docs/reliability.md).
void configure_heap();

}  // namespace platform
