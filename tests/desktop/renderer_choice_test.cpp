// The window's renderer: SDL's software one only on an X display that cannot render directly,
// and never against the user's own choice.

#include <gtest/gtest.h>

#include "platform/sdl/renderer_choice.h"

namespace {

using platform::sdl::choose_renderer;
using platform::sdl::RendererChoice;

TEST(RendererChoice, SoftwareOnlyWhereOpenGLWouldBeSoftwareToo) {
    struct Case {
        const char* asked;
        const char* video_driver;
        bool direct_rendering;
        RendererChoice choice;
    };
    const Case cases[] = {
        {nullptr, "x11", false, RendererChoice::software},  // Xvfb, a remote display
        {"", "x11", false, RendererChoice::software},       // set empty: SDL reads it as unset
        {nullptr, "x11", true, RendererChoice::sdl_default},
        {"opengl", "x11", false, RendererChoice::sdl_default},  // the user's choice wins
        {"software", "x11", true, RendererChoice::sdl_default},
        {nullptr, "wayland", false, RendererChoice::sdl_default},
        {nullptr, nullptr, false, RendererChoice::sdl_default},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_renderer(c.asked, c.video_driver, c.direct_rendering), c.choice)
            << (c.asked ? c.asked : "(unset)") << " on " << (c.video_driver ? c.video_driver : "-")
            << " direct " << c.direct_rendering;
    }
}

}  // namespace
