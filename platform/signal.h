#pragma once
// A small signal with RAII subscriptions. A Subscription ends its connection when it is destroyed,
// so a subscriber that owns its subscriptions can never be called after it is gone, and the
// signal never keeps a subscriber alive.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    bool active() const { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

template <typename... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;

    [[nodiscard]] Subscription subscribe(Slot slot) {
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        entries_->push_back(entry);
        std::weak_ptr<std::vector<std::shared_ptr<Entry>>> list = entries_;
        std::weak_ptr<Entry> weak = entry;
        return Subscription([list, weak] {
            auto l = list.lock();
            auto e = weak.lock();
            if (!l || !e) return;
            e->alive = false;
            std::erase(*l, e);
        });
    }

    // Calls every subscriber connected when the emit starts and still connected when its turn
    // comes (a slot may end other subscriptions, its own included).
    void emit(Args... args) {
        auto snapshot = *entries_;
        for (auto& e : snapshot) {
            if (e->alive) e->slot(args...);
        }
    }

    size_t size() const { return entries_->size(); }

  private:
    struct Entry {
        Slot slot;
        bool alive;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ =
        std::make_shared<std::vector<std::shared_ptr<Entry>>>();
};

}  // namespace platform
