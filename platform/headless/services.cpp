#include "platform/headless/services.h"

namespace platform {

double ScriptedRandom::uniform() {
    if (!queued_.empty()) {
        double u = queued_.front();
        queued_.pop_front();
        return u;
    }
    // The top 53 bits as a fraction: exactly representable, always below 1, and the same on
    // every standard library (unlike uniform_real_distribution).
    return double(engine_() >> 11) * 0x1.0p-53;
}

}  // namespace platform
