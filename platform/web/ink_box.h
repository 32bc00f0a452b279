#pragma once
// The ink of every run of a package, measured when the site is built (tools/ink: librsvg's
// recording of each run's own document, widened for the browser's edges) and shipped beside the
// package as `<name>.ink`, so a doll switch in the browser finds each run's ink without drawing
// and reading back a sketch of it. The file names the package it was measured from by a hash of
// its bytes and its count of runs: a package without its file, or with one that does not read or
// does not match it, has its runs measured from sketches as before.
//
// The file is text: a first line "dollhouse-ink 1 KEY RUNS" (KEY the package's hash as 16 hex
// digits), then one line per run in the reader's order of runs, "X0 Y0 X1 Y1": its box in
// document units (X1 <= X0 or Y1 <= Y0: the run draws nothing).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

struct InkBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The key of a package: 64-bit FNV-1a of its bytes.
uint64_t package_key(std::string_view bytes);

std::string ink_file_text(uint64_t key, const std::vector<InkBox>& boxes);
// The boxes, when `text` is the ink file of the package with that key: nothing when it is not
// such a file (every line must read, every number be finite, the count match) or is of another
// package.
std::optional<std::vector<InkBox>> read_ink_file(std::string_view text, uint64_t key);

}  // namespace platform::web
