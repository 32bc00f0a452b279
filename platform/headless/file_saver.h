#pragma once
// A file saver driven by the script: the storage-permission status is whatever the script set,
// permission requests wait until the script answers them, and saves go into one folder under the
// suggested name, never over an existing file ("ph.jpg", "ph (2).jpg", ...).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/call_log.h"
#include "platform/file_write.h"  // numbered_name: the names saves try
#include "platform/services.h"

namespace platform {

class HeadlessSaveHandle;

class HeadlessFileSaver final : public FileSaver {
  public:
    using Reporter = std::function<void(const std::string& problem)>;

    // Problems (a failed write) go to `report`; by default to stderr.
    HeadlessFileSaver(CallLog& log, std::filesystem::path out_dir, Reporter report = {});

    std::shared_ptr<FileSaveHandle> create_handle() override;
    Permission permission_status() override;

    // The status that the next read returns.
    void set_status(Permission p) { status_ = p; }
    // Answers every pending request, oldest first; the status becomes the answer.
    void answer(Permission p);

    int saves() const { return saves_; }
    int permission_requests() const { return requests_; }
    size_t pending_requests() const { return pending_.size(); }
    int handles_made() const { return handles_; }
    // From now on a permission request throws once it is recorded, as a platform's may; the
    // request still waits for its answer.
    void fail_requests(bool fail) { fail_requests_ = fail; }

    // Writes `bytes` under `suggested_name` (or the first free variant of it) in the out folder,
    // through a temporary file renamed into place. Returns the path written, or empty on failure.
    std::filesystem::path write(const std::vector<uint8_t>& bytes,
                                const std::string& suggested_name);

  private:
    friend class HeadlessSaveHandle;
    void requested(std::shared_ptr<HeadlessSaveHandle> handle);
    void save(const std::vector<uint8_t>& bytes, const std::string& suggested_name);

    CallLog& log_;
    std::filesystem::path out_dir_;
    Reporter report_;
    Permission status_ = Permission::Unknown;
    // Kept alive until answered, as a phone keeps a pending request's handle.
    std::vector<std::shared_ptr<HeadlessSaveHandle>> pending_;
    int saves_ = 0;
    int requests_ = 0;
    int handles_ = 0;
    bool fail_requests_ = false;
};

}  // namespace platform
