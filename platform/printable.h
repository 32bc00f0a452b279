#pragma once
// Outside text (a script line, a file name) as an error line may show it: every byte that is not
// printable ASCII becomes \xNN, so an escape sequence in the input reaches no terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How much of outside text a tool's error line shows: enough to recognise it, never megabytes.
constexpr size_t kShownBytes = 400;

// `text` with its unprintable bytes as \xNN. When that would be longer than `limit` bytes it is
// cut there and ends in "... (N more bytes)", N counting the bytes of `text` left out.
std::string printable(std::string_view text, size_t limit = std::string::npos);

}  // namespace platform
