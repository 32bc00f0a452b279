// How the renderer turns the scene into pixels: tints, visibility, frames, transforms, edges.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/renderer.h"
#include "platform/render/tint.h"
#include "tests/render/solid_drawing.h"

namespace platform {
namespace {

using namespace test_art;  // the test art and its colours

constexpr uint32_t kGrey = argb(255, 100, 100, 100);

class ComposeTest : public ::testing::Test {
  protected:
    Node& root() { return stage.root(); }
    Bitmap compose(int w = 20, int h = 20, double scale = 1.0, uint32_t fill = 0) {
        Bitmap b(w, h);
        renderer.compose(b, scale, fill);
        return b;
    }

    Stage stage{20, 20};
    Renderer renderer{stage};
};

struct TintCase {
    const char* what;
    uint32_t colour;
    ColourOffsets outer, inner;
    uint32_t expected;
};

TEST_F(ComposeTest, OffsetsAddAcrossNestingAndClampOncePerChannel) {
    const TintCase cases[] = {
        {"darkened to black", kGrey, {}, {-180, -180, -180}, argb(255, 0, 0, 0)},
        {"red raised", kGrey, {}, {139, 0, 0}, argb(255, 239, 100, 100)},
        {"outer tint alone reaches the leaf", kGrey, {139, 0, 0}, {}, argb(255, 239, 100, 100)},
        // Clamping each level would give 200 (inner first) or 105 (outer first).
        {"nested sum clamped once", kGrey, {200, 0, 0}, {-150, 0, 0}, argb(255, 150, 100, 100)},
        {"nested sum past 255", kGrey, {100, 0, 0}, {100, 0, 0}, argb(255, 255, 100, 100)},
        // Half-transparent grey 100 is premultiplied 50 at alpha 128: offsets scale by 128/255.
        {"half transparent", argb(128, 50, 50, 50), {}, {139, -180, 255}, argb(128, 119, 0, 128)},
        {"transparent stays empty", 0, {}, {255, 255, 255}, 0},
    };
    Node& outer = add_node(root(), "outer");
    Node& inner = add_node(outer, "inner");
    for (const TintCase& c : cases) {
        SCOPED_TRACE(c.what);
        inner.remove_all_children();
        add_leaf(inner, {0, 0, 4, 4}, c.colour);
        outer.set_tint(c.outer);
        inner.set_tint(c.inner);
        EXPECT_EQ(compose().at(2, 2), c.expected);
    }
}

TEST_F(ComposeTest, ANewTintReplacesTheOldOneInTheCachedCopy) {
    Node& top = add_node(root(), "top");
    add_leaf(top, {0, 0, 4, 4}, kGrey);
    top.set_tint({139, 0, 0});
    EXPECT_EQ(compose().at(1, 1), argb(255, 239, 100, 100));
    top.set_tint({0, 0, 50});
    EXPECT_EQ(compose().at(1, 1), argb(255, 100, 100, 150));
    top.set_tint({});
    EXPECT_EQ(compose().at(1, 1), kGrey);
    top.set_tint({139, 0, 0});  // back to an earlier tint, possibly still cached
    EXPECT_EQ(compose().at(1, 1), argb(255, 239, 100, 100));
}

// The fast kernel against the rule written plainly, for every alpha, every premultiplied value
// and offsets past both ends.
TEST(TintKernel, MatchesTheRuleForEveryPixelValue) {
    std::vector<uint32_t> src;
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c <= a; ++c) src.push_back(a << 24 | c << 16 | (a - c) << 8 | c / 2);
    }
    std::vector<uint32_t> dst(src.size());
    for (int off = -300; off <= 300; ++off) {
        tint_pixels(src.data(), dst.data(), src.size(), {off, -off, off / 3});
        for (size_t i = 0; i < src.size(); ++i) {
            const int a = int(src[i] >> 24);
            auto rule = [a](uint32_t p, int shift, int o) {
                return uint32_t(std::clamp(int((p >> shift) & 0xff) + o * a / 255, 0, a)) << shift;
            };
            uint32_t want = src[i] & 0xff000000u;
            want |= rule(src[i], 16, off) | rule(src[i], 8, -off) | rule(src[i], 0, off / 3);
            ASSERT_EQ(dst[i], want) << "offset " << off << " pixel " << std::hex << src[i];
        }
    }
}

// The browser's kernel, on unpremultiplied RGBA, against the rule for every channel value and
// offsets past both ends; alpha (here every value, whatever the colour) is kept. The kernel takes
// two pixels at a time, so an odd count's last pixel goes another way.
TEST(TintKernel, RgbaMatchesTheRuleForEveryChannelValue) {
    std::vector<uint8_t> src;
    for (int v = 0; v < 256; ++v)
        src.insert(src.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), uint8_t(v)});
    std::vector<uint8_t> dst(src.size());
    for (const size_t count : {src.size() / 4, src.size() / 4 - 1}) {
        for (int off : {-1000, -300, -255, -200, -1, 0, 1, 77, 255, 256, 300, 1000}) {
            tint_rgba(src.data(), dst.data(), count, {off, -off, off / 3});
            for (size_t i = 0; i < count * 4; i += 4) {
                const uint8_t want[] = {uint8_t(std::clamp(src[i] + off, 0, 255)),
                                        uint8_t(std::clamp(src[i + 1] - off, 0, 255)),
                                        uint8_t(std::clamp(src[i + 2] + off / 3, 0, 255)),
                                        src[i + 3]};
                for (size_t c = 0; c < 4; ++c) {
                    ASSERT_EQ(dst[i + c], want[c])
                        << "offset " << off << " pixel " << i / 4 << " channel " << c;
                }
            }
        }
    }
}

TEST_F(ComposeTest, HiddenSubtreesAndUnshownFramesAreNotDrawn) {
    Node& hidden = add_node(root(), "hidden");
    add_leaf(add_node(hidden, "deep"), {0, 0, 4, 4}, kRed);
    hidden.set_visible(false);

    Node& clip = add_node(root(), "clip");
    clip.make_clip();
    for (int n : {1, 2}) {
        auto frame = std::make_shared<Node>();
        frame->set_frame_number(n);
        add_leaf(clip.add_child(frame), {10, 0, 4, 4}, n == 1 ? kRed : kBlue);
    }

    Bitmap b = compose();
    EXPECT_EQ(b.at(1, 1), 0u);
    EXPECT_EQ(b.at(11, 1), kRed);  // a clip starts on its lowest frame

    clip.show_frame(2);
    hidden.set_visible(true);
    b = compose();
    EXPECT_EQ(b.at(1, 1), kRed);
    EXPECT_EQ(b.at(11, 1), kBlue);

    clip.show_frame(7);  // a frame the clip lacks: nothing
    EXPECT_EQ(compose().at(11, 1), 0u);
}

TEST_F(ComposeTest, TransformsNestAboutEachNodesOrigin) {
    Node& outer = add_node(root(), "outer");
    outer.set_x(4);
    outer.set_y(2);
    outer.set_scale(2, 2);
    Node& inner = add_node(outer, "inner");
    inner.set_x(1);  // 2 device pixels right of outer's origin
    inner.set_scale(0.5, 1.5);
    Node& leaf = add_leaf(inner, {2, 0, 4, 2}, kRed);  // device x 6+2 .. 6+6, y 2 .. 2+6

    Bitmap b = compose();
    EXPECT_EQ(b.at(7, 3), 0u);
    EXPECT_EQ(b.at(8, 2), kRed);
    EXPECT_EQ(b.at(11, 7), kRed);
    EXPECT_EQ(b.at(12, 7), 0u);
    EXPECT_EQ(b.at(11, 8), 0u);
    EXPECT_EQ(test_art::drawing_of(leaf).requests.back(), std::make_pair(1.0, 3.0));
}

TEST_F(ComposeTest, LaterSiblingsDrawOverEarlierOnes) {
    add_leaf(root(), {0, 0, 10, 10}, kRed);
    add_leaf(root(), {5, 5, 10, 10}, argb(128, 0, 0, 128));
    Bitmap b = compose();
    EXPECT_EQ(b.at(2, 2), kRed);
    // pixman's source-over: 200 * (255 - 128) / 255 rounds to 100.
    EXPECT_EQ(b.at(7, 7), argb(255, 100, 0, 128));
}

TEST_F(ComposeTest, ContentPastTheEdgesIsCutOffAndTheRestFilled) {
    add_leaf(root(), {-5, -5, 8, 8}, kRed);     // over the top-left corner
    add_leaf(root(), {17, 18, 10, 10}, kBlue);  // over the bottom-right corner
    const uint32_t fill = argb(255, 255, 255, 255);
    Bitmap b = compose(20, 20, 1.0, fill);
    EXPECT_EQ(b.at(0, 0), kRed);
    EXPECT_EQ(b.at(2, 2), kRed);
    EXPECT_EQ(b.at(3, 3), fill);
    EXPECT_EQ(b.at(10, 10), fill);
    EXPECT_EQ(b.at(19, 19), kBlue);
    EXPECT_EQ(b.at(16, 19), fill);
}

TEST_F(ComposeTest, ScaleTwoAsksForScaleTwoRastersAndDoublesPositions) {
    Node& zoomed = add_node(root(), "zoomed");
    zoomed.set_scale(1.5, 1.5);
    Node& leaf = add_leaf(zoomed, {2, 2, 2, 2}, kRed);  // stage 3 .. 6, device 6 .. 12
    Bitmap b = compose(20, 20, 2.0);
    EXPECT_EQ(test_art::drawing_of(leaf).requests.back(), std::make_pair(3.0, 3.0));
    EXPECT_EQ(b.at(5, 6), 0u);
    EXPECT_EQ(b.at(6, 6), kRed);
    EXPECT_EQ(b.at(11, 11), kRed);
    EXPECT_EQ(b.at(12, 11), 0u);
}

// Art that offers one raster whatever scale is asked, as a drawing with a size cap might.
class OneScaleDrawing final : public Drawing {
  public:
    explicit OneScaleDrawing(Rect area) : art_(area, kRed) {}
    Rect bounds() const override { return art_.bounds(); }
    std::shared_ptr<const Raster> raster(double, double) const override {
        return art_.raster(1, 1);
    }

  private:
    test_art::SolidDrawing art_;
};

TEST_F(ComposeTest, ARasterOfAnotherScaleIsStretchedToFit) {
    auto leaf = std::make_shared<Node>();
    leaf->set_drawing(std::make_shared<OneScaleDrawing>(Rect{2, 2, 4, 4}));
    root().add_child(leaf);
    Bitmap b = compose(20, 20, 2.0);  // device 4 .. 12, edges softened by the filter
    EXPECT_EQ(b.at(2, 8), 0u);
    EXPECT_EQ(b.at(5, 5), kRed);
    EXPECT_EQ(b.at(10, 10), kRed);
    EXPECT_EQ(b.at(13, 8), 0u);
    EXPECT_EQ(renderer.node_at(5.5, 5.5), leaf.get());
    EXPECT_EQ(renderer.node_at(6.5, 5.5), nullptr);
}

}  // namespace
}  // namespace platform
