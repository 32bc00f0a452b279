#pragma once
// Writing a saved picture so that a failed write never leaves a broken file: the bytes go to a
// temporary file in the target folder, which is renamed into place only once it is complete.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::sdl {

struct WriteResult {
    std::filesystem::path path;  // where the file went; empty on failure
    std::string error;           // why it failed; empty on success
    bool ok() const { return error.empty(); }
};

// The n-th name tried for a file that must clash with nothing: "ph.jpg", "ph (2).jpg", ...
std::string numbered_name(const std::string& name, int n);

// Writes `bytes` to `target`, replacing a file already there (the user confirmed it).
WriteResult write_replacing(const std::filesystem::path& target, const std::vector<uint8_t>& bytes);

// Writes `bytes` into `folder` under the first numbered form of `name` that no file has yet.
WriteResult write_new(const std::filesystem::path& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes);

}  // namespace platform::sdl
