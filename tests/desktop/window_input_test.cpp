// The desktop window's touch and wheel, on SDL's offscreen display: a finger forgives where the
// mouse is exact, two fingers pinch, and the wheel and the pinch zoom by the zoom buttons' taps.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/render/renderer.h"
#include "platform/sdl/window.h"
#include "tests/render/solid_drawing.h"

namespace {

using namespace test_art;
using platform::Node;

class WindowInputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Loaded once and kept, with SDL, to the process's end (no SDL_Quit): a window's end or
        // SDL's would unload the EGL driver the offscreen display loads, and the driver's
        // allocations for the life of the process would then read as leaks under the sanitizers.
        SDL_GL_LoadLibrary(nullptr);
    }

    WindowInputTest() {
        add_leaf(stage.root(), {0, 0, 200, 100}, platform::argb(255, 240, 220, 230));
        for (auto [name, x] : {std::pair{"swatch", 20.0}, {"plus", 150.0}, {"minus", 170.0}}) {
            Node& control = add_node(stage.root(), name);
            add_leaf(control, {x, 20, 16, 16}, kRed);
            control.on_tap([this, name = std::string(name)](Node&) { taps += name + " "; });
        }
        window = std::make_unique<platform::sdl::GameWindow>(
            std::make_unique<platform::sdl::HiddenWindow>("test", 200, 100), stage, renderer,
            nullptr);
        window->ask_game({{}, [this](int direction) {
                              return stage.root().child(direction > 0 ? "plus" : "minus");
                          }});
        window->show();
        SDL_GetWindowSize(window->sdl_window(), &points_w, &points_h);
    }

    // A finger event at stage point (x, y): SDL gives fractions of the window.
    void finger(Uint32 type, SDL_FingerID id, double x, double y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = SDL_GetWindowID(window->sdl_window());
        e.tfinger.fingerId = id;
        e.tfinger.x = float(x / 200), e.tfinger.y = float(y / 100);
        window->handle(e);
    }
    void touch(double x, double y) {
        finger(SDL_FINGERDOWN, 1, x, y);
        finger(SDL_FINGERUP, 1, x, y);
    }
    void click(double x, double y) {
        SDL_Event e{};
        e.button.windowID = SDL_GetWindowID(window->sdl_window());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = int(x * points_w / 200), e.button.y = int(y * points_h / 100);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            e.type = type;
            window->handle(e);
        }
    }
    // Stage units per window point: the reach is 10 points.
    double unit_per_point() const { return 200.0 / points_w; }

    platform::Stage stage{200, 100};
    platform::Renderer renderer{stage};
    std::unique_ptr<platform::sdl::GameWindow> window;
    int points_w = 0, points_h = 0;
    std::string taps;
};

TEST_F(WindowInputTest, AFingerReachesANearControlWhereTheMouseDoesNot) {
    const double near = 36 + 6 * unit_per_point(), far = 36 + 14 * unit_per_point();
    touch(near, 28);
    EXPECT_EQ(taps, "swatch ") << "6 points right of the swatch";
    taps.clear();
    touch(far, 28);
    click(near, 28);
    EXPECT_EQ(taps, "") << "14 points off, or a click";
    click(28, 28);
    EXPECT_EQ(taps, "swatch ");
}

TEST_F(WindowInputTest, TwoFingersPinchInZoomStepsAndTapNothingElse) {
    const double k = unit_per_point();
    auto spread = [&](Uint32 type, double points) {
        finger(type, 1, 100 - points * k / 2, 60);
        finger(type, 2, 100 + points * k / 2, 60);
    };
    spread(SDL_FINGERDOWN, 40);
    for (double points = 50; points <= 180; points += 10) spread(SDL_FINGERMOTION, points);
    EXPECT_EQ(taps, "plus plus plus ") << "3.5 steps of 40 points apart";
    taps.clear();
    for (double points = 170; points >= 120; points -= 10) spread(SDL_FINGERMOTION, points);
    spread(SDL_FINGERUP, 120);
    EXPECT_EQ(taps, "minus ") << "one step back together, and no tap on lifting";
}

TEST_F(WindowInputTest, EachNotchOfTheWheelOverTheStageIsAZoomTap) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window->sdl_window());
    e.motion.x = points_w / 2, e.motion.y = points_h * 3 / 4;
    window->handle(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(window->sdl_window());
    for (float notches : {1.0f, 1.0f, 0.5f, 0.5f, -1.0f}) {
        e.wheel.preciseY = notches;
        window->handle(e);
    }
    EXPECT_EQ(taps, "plus plus plus minus ");
}

}  // namespace
