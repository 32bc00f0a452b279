// The game's window under a modal save dialog: no press or release may reach it (a tap would land
// under the dialog), each press brings the dialog up, and what only moves or redraws goes on.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_events.h"

namespace {

using platform::sdl::under_dialog;
using platform::sdl::UnderDialog;

TEST(UnderDialog, PressesRaiseTheDialogReleasesAreHeldTheRestPasses) {
    const struct {
        Uint32 type;
        UnderDialog want;
    } cases[] = {
        {SDL_MOUSEBUTTONDOWN, UnderDialog::raise},
        {SDL_FINGERDOWN, UnderDialog::raise},
        {SDL_KEYDOWN, UnderDialog::raise},
        {SDL_MOUSEBUTTONUP, UnderDialog::hold},
        {SDL_FINGERUP, UnderDialog::hold},
        {SDL_MOUSEWHEEL, UnderDialog::hold},
        {SDL_MOUSEMOTION, UnderDialog::pass},
        {SDL_WINDOWEVENT, UnderDialog::pass},
        {SDL_QUIT, UnderDialog::pass},
        {SDL_RENDER_TARGETS_RESET, UnderDialog::pass},
    };
    for (const auto& c : cases) {
        SDL_Event event{};
        event.type = c.type;
        EXPECT_EQ(under_dialog(event), c.want) << "event type " << c.type;
    }
}

}  // namespace
