// What the window draws over the stage (the mark on a control, the focus ring, notices) changes
// only the pixels where it lies, goes again without a trace, and is never in a picture.

#include <gtest/gtest.h>

#include "platform/render/controls.h"
#include "platform/render/overlays.h"
#include "platform/render/renderer.h"
#include "tests/render/solid_drawing.h"

namespace platform {
namespace {

using namespace test_art;

// The box around the pixels where two frames differ; empty when none do.
PixelRect difference(const Bitmap& a, const Bitmap& b) {
    int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) == b.at(x, y)) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    return x1 < 0 ? PixelRect{} : PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

bool within(const PixelRect& inner, const PixelRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

class MarksTest : public ::testing::Test {
  protected:
    MarksTest() {
        add_leaf(stage.root(), {0, 0, 120, 80}, argb(255, 90, 90, 90));
        button = &add_node(stage.root(), "button");
        add_leaf(*button, {40, 30, 20, 10}, kRed);
        add_leaf(*button, {45, 32, 10, 6}, kBlue);  // a label on it: one control, two layers
        button->on_tap([](Node&) {});
    }

    Bitmap picture() {
        Bitmap b(120, 80);
        renderer.compose(b, 1, kOpaqueWhite);
        return b;
    }

    Stage stage{120, 80};
    Renderer renderer{stage};
    Node* button;
};

TEST_F(MarksTest, AMarkChangesOnlyTheControlAndLeavesNoTraceInFramesOrPictures) {
    const Bitmap plain_picture = picture();
    for (double scale : {1.0, 2.0}) {
        const int w = int(120 * scale), h = int(80 * scale);
        Bitmap frame(w, h);
        renderer.redraw(frame, scale, kOpaqueWhite);
        const Bitmap plain = frame;
        // The control, its lift and its shadow: a few stage units around it at most.
        const PixelRect around{int(36 * scale), int(26 * scale), int(28 * scale), int(18 * scale)};
        for (Emphasis how : {Emphasis::hover, Emphasis::pressed}) {
            renderer.set_emphasis(button, how);
            const PixelRect redrawn = renderer.redraw(frame, scale, kOpaqueWhite);
            const PixelRect changed = difference(frame, plain);
            EXPECT_FALSE(changed.empty());
            EXPECT_TRUE(within(changed, around)) << "scale " << scale;
            EXPECT_TRUE(within(redrawn, around)) << "only the control's rectangle is redrawn";
            renderer.set_emphasis(nullptr, Emphasis::none);
            renderer.redraw(frame, scale, kOpaqueWhite);
            EXPECT_EQ(frame.pixels, plain.pixels) << "the mark goes without a trace";
        }
        // The test's drawings keep one raster each, so the pictures come after the frames.
        for (Emphasis how : {Emphasis::hover, Emphasis::pressed}) {
            renderer.set_emphasis(button, how);
            EXPECT_EQ(picture().pixels, plain_picture.pixels) << "a picture holds no mark";
        }
        renderer.set_emphasis(nullptr, Emphasis::none);
    }
}

TEST_F(MarksTest, OverlaysLieWhereTheySayAndNeverInAPicture) {
    Bitmap frame(120, 80);
    renderer.redraw(frame, 1, kOpaqueWhite);
    const Bitmap plain = frame;
    const Bitmap plain_picture = picture();
    const auto at = controls(renderer, 1);
    ASSERT_EQ(at.size(), 1u);
    for (const Overlay& o : {focus_ring(at[0].bounds, 1), notice("Saved ph.jpg", 120, 80, 1)}) {
        renderer.set_overlays({o});
        const PixelRect redrawn = renderer.redraw(frame, 1, kOpaqueWhite);
        const PixelRect where{o.x, o.y, o.picture->width, o.picture->height};
        EXPECT_TRUE(within(difference(frame, plain), where));
        EXPECT_EQ(redrawn, where);
        EXPECT_EQ(picture().pixels, plain_picture.pixels);
        renderer.set_overlays({});
        renderer.redraw(frame, 1, kOpaqueWhite);
        EXPECT_EQ(frame.pixels, plain.pixels);
    }
}

}  // namespace
}  // namespace platform
