#pragma once
// Where platform operations are recorded for the script driver and the tests
// ("play:track10", "load:doll10", "attach", ...). The desktop records nothing.

#include <string>

namespace platform {

class CallLog {
  public:
    virtual ~CallLog() = default;
    virtual void record(std::string entry) = 0;
};

class NoCallLog final : public CallLog {
  public:
    void record(std::string) override {}
};

}  // namespace platform
