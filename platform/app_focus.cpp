/*
 * Emits one of two signals when a reported state differs from the stored one.
 */
#include "platform/app_focus.h"

namespace platform {

Subscription AppFocus::on_activate(std::function<void()> f) {
    return activated_.subscribe(std::move(f));
}

Subscription AppFocus::on_deactivate(std::function<void()> f) {
    return deactivated_.subscribe(std::move(f));
}

void AppFocus::set_active(bool active) {
    if (active == active_) return;
    // Set first, so handlers calling active() see the new state.
    active_ = active;
    if (active) {
        activated_.emit();
    } else {
        deactivated_.emit();
    }
}

}  // namespace platform
