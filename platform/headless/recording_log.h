#pragma once
// A call log that keeps its entries, for the script driver's `show calls` and the tests.

#include <string>
#include <vector>

#include "platform/call_log.h"

namespace platform {

class RecordingCallLog final : public CallLog {
  public:
    void record(std::string entry) override { entries_.push_back(std::move(entry)); }
    const std::vector<std::string>& entries() const { return entries_; }
    void clear() { entries_.clear(); }
    // The entries in order, separated by single spaces.
    std::string text() const {
        std::string out;
        for (const auto& e : entries_) {
            if (!out.empty()) out += ' ';
            out += e;
        }
        return out;
    }

  private:
    std::vector<std::string> entries_;
};

}  // namespace platform
