/*
 * Lets a script play the user's part in saving. A handle passes its permission request and its
 * save on to the saver, which logs both and queues the handle until answer() sends the result to
 * the handle's callback. The callback has to be set by then, or the answer is dropped silently.
 * Saving does not look at the permission status.
 */
#include "platform/headless/file_saver.h"

#include <iostream>
#include <stdexcept>
#include <utility>

#include "platform/file_write.h"

namespace platform {

// The handle must be owned by a shared_ptr, since request_permission() queues a second owner
// through shared_from_this(). It refers to its saver, which must outlive it.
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
    // Set before the callbacks run, so one that reads permission_status() sees the new answer.
    status_ = p;
    // Requests made while answering wait for the next answer.
    auto answering = std::exchange(pending_, {});
    for (auto& handle : answering) handle->answer(p);
}

void HeadlessFileSaver::save(const std::vector<uint8_t>& bytes, const std::string& suggested_name) {
    log_.record("save:" + suggested_name);
    // A failed save is logged but not counted; a direct call of write() is neither.
    if (!write(bytes, suggested_name).empty()) ++saves_;
}

std::filesystem::path HeadlessFileSaver::write(const std::vector<uint8_t>& bytes,
                                               const std::string& suggested_name) {
    // Only the file name counts: a suggested name never picks the folder.
    const std::string name = std::filesystem::path(suggested_name).filename().string();
    auto fail = [&](const std::string& why) {
        report_("could not save " + suggested_name + " into " + out_dir_.string() + ": " + why);
        return std::filesystem::path{};
    };
    // "a/ph.jpg" has become "ph.jpg" by now, while "pics/" leaves an empty name and "a/.." leaves
    // "..".
    if (name.empty() || name == "." || name == "..") return fail("not a file name");

    // Through the one writer: never over an existing file, nothing half-written left behind.
    const FileWrite written = write_new_file(out_dir_, name, bytes);
    // The reason alone, because `error` is already a whole line and fail() builds its own around
    // it.
    if (!written.ok()) return fail(written.reason);
    return written.path;
}

}  // namespace platform
