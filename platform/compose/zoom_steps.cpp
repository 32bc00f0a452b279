/*
 * Turns movements into whole signed steps, carrying the rest: with 40 per step, 50 then 30 give 1
 * and 1.
 */
#include "platform/compose/zoom_steps.h"

#include <cmath>

namespace platform {

int ZoomSteps::add(double amount) {
    if (!(per_step_ > 0) || !std::isfinite(amount)) return 0;
    left_ += amount;
    const int steps = int(std::trunc(left_ / per_step_));
    left_ -= steps * per_step_;
    return steps;
}

}  // namespace platform
