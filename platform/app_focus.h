#pragma once
// The app's activate and deactivate notifications, shared by the back ends. Several window or
// page events can mean the same change (a minimise also takes the focus away), so the current
// state is tracked and each change is delivered once.

#include <functional>

#include "platform/services.h"
#include "platform/signal.h"

namespace platform {

class AppFocus final : public Lifecycle {
  public:
    [[nodiscard]] Subscription on_activate(std::function<void()> f) override;
    [[nodiscard]] Subscription on_deactivate(std::function<void()> f) override;

    // Reports the app's state as the window system or the page sees it now; notifies only on a
    // change.
    void set_active(bool active);
    bool active() const { return active_; }

  private:
    bool active_ = true;  // the game starts in the foreground
    Signal<> activated_;
    Signal<> deactivated_;
};

}  // namespace platform
