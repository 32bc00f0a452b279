#pragma once
// Writing a saved picture so that a failed write never leaves a broken file, through the one
// writer of platform/file_write.h: a temporary file in the target folder, renamed into place only
// once it is complete; a target that is not a regular file is refused.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_write.h"

namespace platform::sdl {

struct WriteResult {
    std::filesystem::path path;  // where the file went; empty on failure
    std::string error;           // why it failed; empty on success
    bool ok() const { return error.empty(); }
};

// The n-th name tried for a file that must clash with nothing: "ph.jpg", "ph (2).jpg", ...
using platform::numbered_name;

// Writes `bytes` to `target`, replacing a regular file already there (the user confirmed it).
WriteResult write_replacing(const std::filesystem::path& target, const std::vector<uint8_t>& bytes);

// Writes `bytes` into `folder` under the first numbered form of `name` that no file has yet.
WriteResult write_new(const std::filesystem::path& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes);

}  // namespace platform::sdl
