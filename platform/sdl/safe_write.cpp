#include "platform/sdl/safe_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::sdl {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& what, const fs::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err);
}

// A hidden temporary next to the target, so the final rename stays within one file system.
struct TempFile {
    fs::path path;
    int fd = -1;
};

WriteResult write_temp(const fs::path& folder, const std::string& name,
                       const std::vector<uint8_t>& bytes, TempFile& temp) {
    // A leftover of an earlier run under the same name is stepped over: O_EXCL, then the next.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && temp.fd < 0; ++attempt) {
        std::string temp_name = ".";
        temp_name += name;
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + std::to_string().
        temp_name += '.';
        temp_name += std::to_string(getpid());
        temp_name += '-';
        temp_name += std::to_string(counter++);
        temp_name += ".part";
        temp.path = folder / temp_name;
        // 0666 under the user's umask, like any other file the user saves.
        temp.fd = open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temp.fd < 0 && errno != EEXIST)
            return {{}, errno_text("cannot write in", folder, errno)};
    }
    if (temp.fd < 0) return {{}, "cannot make a temporary file in " + folder.string()};

    const uint8_t* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(temp.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {{}, errno_text("cannot write", temp.path, n < 0 ? errno : EIO)};
        data += n;
        left -= size_t(n);
    }
    if (fsync(temp.fd) != 0) return {{}, errno_text("cannot write", temp.path, errno)};
    const int closed = close(temp.fd);
    temp.fd = -1;
    if (closed != 0) return {{}, errno_text("cannot write", temp.path, errno)};
    return {temp.path, {}};
}

void discard(TempFile& temp) {
    if (temp.fd >= 0) close(temp.fd);
    if (!temp.path.empty()) unlink(temp.path.c_str());
}

}  // namespace

std::string numbered_name(const std::string& name, int n) {
    if (n <= 1) return name;
    const fs::path p(name);
    return p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string();
}

WriteResult write_replacing(const fs::path& target, const std::vector<uint8_t>& bytes) {
    TempFile temp;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    WriteResult written = write_temp(folder, target.filename().string(), bytes, temp);
    if (written.ok() && rename(temp.path.c_str(), target.c_str()) != 0) {
        written = {{}, errno_text("cannot save", target, errno)};
    }
    if (!written.ok()) {
        discard(temp);
        return written;
    }
    return {target, {}};
}

WriteResult write_new(const fs::path& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes) {
    TempFile temp;
    WriteResult written = write_temp(folder, name, bytes, temp);
    if (!written.ok()) {
        discard(temp);
        return written;
    }
    for (int n = 1; n < 10000; ++n) {
        const fs::path target = folder / numbered_name(name, n);
        // RENAME_NOREPLACE: an existing file is never replaced, even one made a moment ago.
        if (renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            return {target, {}};
        }
        if (errno != EEXIST) {
            WriteResult failed{{}, errno_text("cannot save", target, errno)};
            discard(temp);
            return failed;
        }
    }
    discard(temp);
    return {{}, "no free name for " + name + " in " + folder.string()};
}

}  // namespace platform::sdl
