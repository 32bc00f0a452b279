/*
 * Checks how long a subscription delivers: until it is destroyed or reset, even in the middle of
 * an emit.
 */
#include <gtest/gtest.h>

#include "platform/signal.h"

TEST(Signal, SubscriptionEndsWithItsOwner) {
    platform::Signal<> activated;
    int calls = 0;
    {
        platform::Subscription s = activated.subscribe([&] { ++calls; });
        activated.emit();
    }
    activated.emit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(activated.size(), 0u);
}

TEST(Signal, SlotMayEndAnotherSubscriptionDuringEmit) {
    platform::Signal<> s;
    int second = 0;
    platform::Subscription b;
    // Subscribed first, so it runs first and ends b before b's turn; second stays 0.
    platform::Subscription a = s.subscribe([&] { b.reset(); });
    b = s.subscribe([&] { ++second; });
    s.emit();
    EXPECT_EQ(second, 0);
}

TEST(Signal, SubscriptionOutlivingTheSignalIsHarmless) {
    platform::Subscription sub;
    {
        platform::Signal<int> s;
        sub = s.subscribe([](int) {});
    }
    // The signal is already destroyed here.
    sub.reset();
    SUCCEED();
}
