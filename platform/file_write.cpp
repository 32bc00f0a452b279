#include "platform/file_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPart = ".part";
constexpr std::string_view kMark = ".dollhouse-";

FileWrite failed(const fs::path& target, const std::string& reason) {
    return {{}, "cannot write " + target.string() + ": " + reason, reason};
}

// Anything but a regular file or nothing at `target`, looked at without following a link.
bool occupied_by_other_than_a_file(const fs::path& target) {
    struct stat st {};
    return lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// ".NAME.dollhouse-PID-N.part": hidden, in the target's folder (so the rename stays on one file
// system), marked as the game's and naming the process that writes it, so that a leftover of ours
// can be told from a write under way and from any file of the user's.
std::string temporary_prefix(const std::string& name) {
    std::string out = ".";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + std::string.
    out += name;
    out += kMark;
    return out;
}

std::string temporary_name(const std::string& name, unsigned n) {
    std::string out = temporary_prefix(name);
    out += std::to_string(getpid());
    out += '-';
    out += std::to_string(n);
    out += kPart;
    return out;
}

// The PID in a temporary's name for a target called `name`, or 0 when `file` is no such name.
pid_t writer_of(std::string_view file, const std::string& name) {
    const std::string prefix = temporary_prefix(name);
    if (!file.starts_with(prefix) || !file.ends_with(kPart)) return 0;
    file.remove_prefix(prefix.size());
    file.remove_suffix(kPart.size());
    const size_t dash = file.find('-');
    if (dash == std::string_view::npos) return 0;
    auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view pid_text = file.substr(0, dash);
    if (!digits(pid_text) || !digits(file.substr(dash + 1))) return 0;
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    return ec == std::errc() && end == pid_text.data() + pid_text.size() ? pid : 0;
}

struct Temporary {
    fs::path path;
    int fd = -1;
    ~Temporary() {
        if (fd >= 0) close(fd);
        if (!path.empty()) unlink(path.c_str());
    }
    void kept() { path.clear(); }  // renamed into place: nothing to clean up
};

// Writes the bytes into a new temporary beside `target`; on failure the temporary is gone again.
std::string write_temporary(const fs::path& folder, const std::string& name,
                            std::span<const uint8_t> bytes, Temporary& temp) {
    remove_stale_temporaries(folder, name);
    // A name still taken (by another thread's write, say) is stepped over: O_EXCL, then the next.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && temp.fd < 0; ++attempt) {
        const fs::path path = folder / temporary_name(name, counter++);
        // 0666 under the user's umask, like any other file the user makes.
        temp.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temp.fd >= 0) temp.path = path;
        if (temp.fd < 0 && errno != EEXIST) return std::strerror(errno);
    }
    if (temp.fd < 0) return "no free temporary name";
    std::string why = write_fully(temp.fd, bytes);
    const int closed = close(temp.fd);
    temp.fd = -1;
    if (why.empty() && closed != 0) why = std::strerror(errno);
    return why;
}

fs::path folder_of(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

}  // namespace

std::string write_fully(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
        bytes = bytes.subspan(size_t(n));
    }
    if (fsync(fd) != 0) return std::strerror(errno);
    return {};
}

FileWrite write_file(const fs::path& target, std::span<const uint8_t> bytes) {
    if (occupied_by_other_than_a_file(target)) return failed(target, "not a regular file");
    Temporary temp;
    if (auto why = write_temporary(folder_of(target), target.filename().string(), bytes, temp);
        !why.empty())
        return failed(target, why);
    // Looked at again just before: a rename would replace a link or a FIFO made meanwhile.
    if (occupied_by_other_than_a_file(target)) return failed(target, "not a regular file");
    if (rename(temp.path.c_str(), target.c_str()) != 0) return failed(target, std::strerror(errno));
    temp.kept();
    return {target, {}, {}};
}

FileWrite write_new_file(const fs::path& folder, const std::string& name,
                         std::span<const uint8_t> bytes) {
    Temporary temp;
    if (auto why = write_temporary(folder, name, bytes, temp); !why.empty())
        return failed(folder / name, why);
    for (int n = 1; n < 10000; ++n) {
        const fs::path target = folder / numbered_name(name, n);
        // RENAME_NOREPLACE, or a hard link where the file system lacks it: neither replaces
        // anything, so whatever holds a name (a file, a folder, a FIFO) is simply stepped over.
        if (renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            temp.kept();
            return {target, {}, {}};
        }
        // The temporary's name goes when `temp` does; the file stays under its new one.
        if (errno == EINVAL && link(temp.path.c_str(), target.c_str()) == 0)
            return {target, {}, {}};
        if (errno != EEXIST) return failed(target, std::strerror(errno));
    }
    return failed(folder / name, "no free file name");
}

std::string numbered_name(const std::string& name, int n) {
    if (n <= 1) return name;
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

void remove_stale_temporaries(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t pid = writer_of(it->path().filename().string(), name);
        if (pid <= 0 || pid == getpid()) continue;
        // A process that is gone: kill() finds no such process. One that exists but is not ours
        // to signal (EPERM) is still writing, as far as anyone here can tell.
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(it->path().c_str());
    }
}

}  // namespace platform
