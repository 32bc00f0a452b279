#pragma once
// The one way every program of the game writes a file (saved pictures, renders, music tracks):
// the bytes go to a temporary file in the target's folder, are flushed to disk, and only then are
// renamed into place, so a failed write never leaves a broken file and loses no earlier one.
//
// Only a regular file or a missing name is ever written. Anything else at the target (a folder,
// a FIFO, a device, a symlink, looked at without following it) is refused as "not a regular
// file": a write never replaces /dev/full, never blocks on a FIFO, never lands where a link points.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace platform {

struct FileWrite {
    std::filesystem::path path;  // where the file went; empty on failure
    std::string error;           // a whole line, "cannot write FILE: why"; empty on success
    std::string reason;          // the why alone: "not a regular file", "No space left on device"
    bool ok() const { return error.empty(); }
};

// Writes `bytes` to `target`, replacing the regular file that may be there.
FileWrite write_file(const std::filesystem::path& target, std::span<const uint8_t> bytes);

// Writes `bytes` into `folder` under the first form of `name` (see numbered_name) that names
// nothing yet: no file already there is ever replaced, not even one made a moment ago.
FileWrite write_new_file(const std::filesystem::path& folder, const std::string& name,
                         std::span<const uint8_t> bytes);

// The n-th name tried for a file that must clash with nothing: "ph.jpg", "ph (2).jpg", ...
// The number goes before the last extension; a name that is all extension (".jpg") gets it last.
std::string numbered_name(const std::string& name, int n);

// Writes all of `bytes` to the open file `fd` and flushes them to disk. Empty on success, else
// the system's reason. The writers above use it; it is open for tests that hand it a full device.
std::string write_fully(int fd, std::span<const uint8_t> bytes);

// Removes the temporaries that writers of the game killed mid-write left in `folder` for a target
// called `name` (".ph.jpg.dollhouse-PID-N.part" whose process PID is gone). Only that exact
// pattern, only regular files: a user's own ".notes.2024-01.part" is never touched. Every write
// runs it for its own target.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::string& name);

}  // namespace platform
