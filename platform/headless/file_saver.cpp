#include "platform/headless/file_saver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace platform {

class HeadlessSaveHandle final : public FileSaveHandle,
                                 public std::enable_shared_from_this<HeadlessSaveHandle> {
  public:
    explicit HeadlessSaveHandle(HeadlessFileSaver& saver) : saver_(saver) {}

    void on_permission_result(std::function<void(Permission)> f) override {
        on_result_ = std::move(f);
    }
    void request_permission() override { saver_.requested(shared_from_this()); }
    void save(std::vector<uint8_t> bytes, const std::string& suggested_name) override {
        saver_.save(bytes, suggested_name);
    }
    void answer(Permission p) {
        if (on_result_) on_result_(p);
    }

  private:
    HeadlessFileSaver& saver_;
    std::function<void(Permission)> on_result_;
};

HeadlessFileSaver::HeadlessFileSaver(CallLog& log, std::filesystem::path out_dir, Reporter report)
    : log_(log), out_dir_(std::move(out_dir)), report_(std::move(report)) {
    if (!report_) report_ = [](const std::string& p) { std::cerr << p << '\n'; };
}

std::shared_ptr<FileSaveHandle> HeadlessFileSaver::create_handle() {
    ++handles_;
    return std::make_shared<HeadlessSaveHandle>(*this);
}

Permission HeadlessFileSaver::permission_status() {
    log_.record("permission-read");
    return status_;
}

void HeadlessFileSaver::requested(std::shared_ptr<HeadlessSaveHandle> handle) {
    log_.record("permission-request");
    ++requests_;
    pending_.push_back(std::move(handle));
    if (fail_requests_) throw std::runtime_error("permission request failed");
}

void HeadlessFileSaver::answer(Permission p) {
    status_ = p;
    // Requests made while answering wait for the next answer.
    auto answering = std::exchange(pending_, {});
    for (auto& handle : answering) handle->answer(p);
}

void HeadlessFileSaver::save(const std::vector<uint8_t>& bytes, const std::string& suggested_name) {
    log_.record("save:" + suggested_name);
    if (!write(bytes, suggested_name).empty()) ++saves_;
}

std::string numbered_name(const std::string& name, int n) {
    if (n <= 1) return name;
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

namespace {

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::filesystem::path HeadlessFileSaver::write(const std::vector<uint8_t>& bytes,
                                               const std::string& suggested_name) {
    // Only the file name counts: a suggested name never picks the folder.
    const std::string name = std::filesystem::path(suggested_name).filename().string();
    auto fail = [&](const std::string& why) {
        report_("could not save " + suggested_name + " into " + out_dir_.string() + ": " + why);
        return std::filesystem::path{};
    };
    if (name.empty() || name == "." || name == "..") return fail("not a file name");

    std::string tmp = (out_dir_ / ("." + name + ".XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(std::strerror(errno));
    ::fchmod(fd, 0644);  // mkstemp makes it private; a saved picture is an ordinary file
    const bool written = write_all(fd, bytes);
    const int write_errno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(tmp.c_str());
        return fail(std::strerror(written ? errno : write_errno));
    }
    // link() refuses to replace an existing file, so a name taken meanwhile is never overwritten.
    for (int n = 1; n < 10000; ++n) {
        std::filesystem::path target = out_dir_ / numbered_name(name, n);
        if (::link(tmp.c_str(), target.c_str()) == 0) {
            ::unlink(tmp.c_str());
            return target;
        }
        if (errno != EEXIST) {
            const int err = errno;
            ::unlink(tmp.c_str());
            return fail(std::strerror(err));
        }
    }
    ::unlink(tmp.c_str());
    return fail("no free file name");
}

}  // namespace platform
