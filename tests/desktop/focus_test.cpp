// App focus: the window events that mean "background" or "foreground", and one notification per
// real change however many events report it.
#include <gtest/gtest.h>

#include <string>

#include "platform/sdl/app_focus.h"
#include "platform/sdl/sdl_events.h"

namespace {

using platform::sdl::AppFocus;
using platform::sdl::focus_change;

SDL_Event window_event(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event app_event(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

TEST(AppFocus, ReadsFocusFromWindowAndAppEvents) {
    EXPECT_EQ(focus_change(window_event(SDL_WINDOWEVENT_FOCUS_LOST)), false);
    EXPECT_EQ(focus_change(window_event(SDL_WINDOWEVENT_MINIMIZED)), false);
    EXPECT_EQ(focus_change(app_event(SDL_APP_WILLENTERBACKGROUND)), false);
    EXPECT_EQ(focus_change(window_event(SDL_WINDOWEVENT_FOCUS_GAINED)), true);
    EXPECT_EQ(focus_change(window_event(SDL_WINDOWEVENT_RESTORED)), true);
    EXPECT_EQ(focus_change(app_event(SDL_APP_DIDENTERFOREGROUND)), true);
    // Neither a move nor the "did" half of going to the background is a second change.
    EXPECT_EQ(focus_change(window_event(SDL_WINDOWEVENT_MOVED)), std::nullopt);
    EXPECT_EQ(focus_change(app_event(SDL_APP_DIDENTERBACKGROUND)), std::nullopt);
    EXPECT_EQ(focus_change(app_event(SDL_MOUSEBUTTONDOWN)), std::nullopt);
}

TEST(AppFocus, DeliversEachChangeOnce) {
    AppFocus focus;
    std::string heard;
    auto on = focus.on_activate([&] { heard += "A"; });
    auto off = focus.on_deactivate([&] { heard += "D"; });

    // Minimising loses the focus too; restoring gives it back: one change each way.
    const Uint8 minimise_then_restore[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED,
                                           SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED};
    for (Uint8 what : minimise_then_restore) {
        if (auto active = focus_change(window_event(what))) focus.set_active(*active);
    }
    // Already in the foreground at launch: a first focus event changes nothing.
    EXPECT_EQ(heard, "DA");
    EXPECT_TRUE(focus.active());
}

}  // namespace
