// The rectangles a frame redraws: changes far apart are drawn on their own, near ones together,
// and together they always cover everything that changed. The collector that walks only what
// changed gives the layers a whole walk gives, and a raster hides a rectangle only where every
// pixel of it is opaque.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rects.h"
#include "platform/render/layers.h"
#include "platform/scene/stage.h"

namespace platform {
namespace {

// A layer whose raster covers device pixels [x, x + w) x [y, y + h).
Layer layer_at(const PixelRect& r) {
    auto raster = std::make_shared<Raster>();
    raster->width = r.width;
    raster->height = r.height;
    Layer layer;
    layer.raster = std::move(raster);
    layer.origin_x = r.x;
    layer.origin_y = r.y;
    return layer;
}

bool inside(const PixelRect& small, const PixelRect& big) {
    return intersection(small, big) == small;
}

TEST(ChangedAreas, FarApartChangesAreDrawnApartAndEveryChangeIsCovered) {
    const PixelRect kBackground{0, 0, 1200, 600};
    struct Case {
        const char* what;
        std::vector<PixelRect> changed;  // layers added on top of the background
        size_t areas;                    // rectangles wanted
    };
    std::vector<PixelRect> scattered;
    for (int n = 0; n < 10; ++n) scattered.push_back({n * 110, (n % 2) * 500, 20, 20});
    const Case cases[] = {
        {"nothing", {}, 0},
        {"one", {{100, 100, 50, 80}}, 1},
        {"a palette and the doll", {{900, 100, 250, 400}, {100, 150, 200, 400}}, 2},
        {"overlapping", {{100, 100, 200, 200}, {150, 150, 200, 200}}, 1},
        {"swatches side by side", {{900, 100, 40, 40}, {944, 100, 40, 40}, {988, 100, 40, 40}}, 1},
        {"many far apart", scattered, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Layer> before{layer_at(kBackground)};
        std::vector<Layer> after = before;
        for (const PixelRect& r : c.changed) after.push_back(layer_at(r));
        const std::vector<PixelRect> areas = changed_areas(before, after);
        EXPECT_EQ(areas.size(), c.areas);
        PixelRect all;
        for (const PixelRect& a : areas) all = united(all, a);
        EXPECT_EQ(all, changed_area(before, after));
        for (const PixelRect& r : c.changed) {
            bool covered = false;
            for (const PixelRect& a : areas) covered = covered || inside(r, a);
            EXPECT_TRUE(covered) << r.x << "," << r.y;
        }
        // Apart, they draw less than their union would.
        if (areas.size() > 1) {
            int64_t drawn = 0;
            for (const PixelRect& a : areas) drawn += int64_t(a.width) * a.height;
            EXPECT_LT(drawn, int64_t(all.width) * all.height / 2);
        }
    }
}

// A layer that goes away counts as much as one that comes.
TEST(ChangedAreas, ALayerTakenAwayIsRedrawnToo) {
    const std::vector<Layer> before{layer_at({0, 0, 1200, 600}), layer_at({50, 60, 30, 40}),
                                    layer_at({1000, 500, 30, 40})};
    const std::vector<Layer> after{before[0]};
    const std::vector<PixelRect> areas = changed_areas(before, after);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0], (PixelRect{50, 60, 30, 40}));
    EXPECT_EQ(areas[1], (PixelRect{1000, 500, 30, 40}));
}

// Art whose raster at a scale is made once and then handed back, as a real drawing's cache does;
// `redrawn` makes it hand back a new one (its art decoded, a crisper raster made).
struct CountedDrawing : Drawing {
    mutable std::shared_ptr<Raster> made;
    mutable double made_scale = 0;
    mutable std::function<void()> when_asked;  // run once, at the next ask
    Rect bounds() const override { return {0, 0, 10, 10}; }
    std::shared_ptr<const Raster> raster(double scale_x, double) const override {
        if (when_asked) std::exchange(when_asked, nullptr)();
        if (!made || made_scale != scale_x) {
            made = std::make_shared<Raster>();
            made->width = made->height = 10;
            made->scale_x = made->scale_y = made_scale = scale_x;
        }
        return made;
    }
    void redrawn() { made.reset(); }
};

std::shared_ptr<Node> leaf(double x) {
    auto node = std::make_shared<Node>();
    node->set_x(x);
    node->set_drawing(std::make_shared<CountedDrawing>());
    return node;
}

std::string describe(const std::vector<Layer>& layers) {
    std::string text;
    for (const Layer& l : layers) {
        text += std::to_string(reinterpret_cast<uintptr_t>(l.leaf) % 100000) + "@" +
                std::to_string(l.origin_x) + "," + std::to_string(l.origin_y) + "x" +
                std::to_string(l.scale_x) + "+" + std::to_string(l.offsets.red) + " ";
    }
    return text;
}

bool same_layers(const std::vector<Layer>& a, const std::vector<Layer>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].leaf != b[i].leaf || a[i].raster != b[i].raster ||
            a[i].origin_x != b[i].origin_x || a[i].origin_y != b[i].origin_y ||
            a[i].scale_x != b[i].scale_x || !(a[i].offsets == b[i].offsets)) {
            return false;
        }
    }
    return true;
}

// After every kind of change the tree reports, and the ones it cannot (a raster made anew), the
// collection that copies unchanged subtrees equals a walk of the whole tree.
TEST(LayerCollector, GivesTheLayersOfAWholeWalkAfterEveryChange) {
    Stage stage(1200, 600);
    auto root = std::make_shared<Node>("root");
    auto doll = std::make_shared<Node>("doll");
    auto tops = std::make_shared<Node>("tops");
    auto palette = std::make_shared<Node>("palette");
    auto clip = std::make_shared<Node>("clip");
    clip->make_clip();
    root->add_child(doll);
    root->add_child(palette);
    doll->add_child(leaf(1));
    doll->add_child(tops);
    tops->add_child(leaf(2));
    tops->add_child(leaf(3));
    for (int n = 1; n <= 2; ++n) {
        auto frame = std::make_shared<Node>();
        frame->set_frame_number(n);
        frame->add_child(leaf(10 * n));
        clip->add_child(frame);
    }
    doll->add_child(clip);
    for (int n = 0; n < 6; ++n) palette->add_child(leaf(100 + n));
    stage.set_root(root);
    LayerCollector collector;
    stage.add_observer(&collector);

    double scale = 1.5;
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"a leaf hidden", [&] { tops->children()[0]->set_visible(false); }},
        {"and shown again", [&] { tops->children()[0]->set_visible(true); }},
        {"a group moved", [&] { tops->set_x(40); }},
        {"a group tinted",
         [&] {
             doll->set_tint({20, 0, -10});
         }},
        {"another frame shown", [&] { clip->show_frame(2); }},
        {"a leaf added", [&] { tops->add_child(leaf(4)); }},
        {"a leaf taken away and another added",
         [&] {
             tops->remove_child(*tops->children()[1]);
             palette->add_child(leaf(200));
         }},
        {"a leaf moved to another group",
         [&] {
             auto moved = palette->remove_child(*palette->children()[0]);
             tops->add_child(moved);
         }},
        {"a group hidden", [&] { palette->set_visible(false); }},
        {"a leaf tinted inside it",
         [&] {
             palette->children()[2]->set_tint({0, 50, 0});
         }},
        {"the group shown again", [&] { palette->set_visible(true); }},
        {"another scale", [&] { scale = 2.0; }},
        {"a raster made anew",
         [&] {
             static_cast<CountedDrawing&>(*palette->children()[3]->drawing()).redrawn();
             collector.forget();
         }},
        {"forgotten while the tree is walked",
         [&] {
             auto& first = static_cast<CountedDrawing&>(*tops->children()[0]->drawing());
             first.when_asked = [&] { collector.forget(); };
             tops->set_y(5);
         }},
        {"and the frame after", [] {}},
        {"the root replaced",
         [&] {
             auto other = std::make_shared<Node>("other");
             other->add_child(leaf(7));
             other->add_child(root->remove_child(*doll));
             stage.set_root(other);
         }},
    };
    std::vector<Layer> last = collector.collect(stage.root(), scale, nullptr, {});
    ASSERT_TRUE(same_layers(last, collect_layers(stage.root(), scale, nullptr)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        std::vector<Layer> now = collector.collect(stage.root(), scale, nullptr, last);
        const std::vector<Layer> whole = collect_layers(stage.root(), scale, nullptr);
        EXPECT_TRUE(same_layers(now, whole)) << describe(now) << "\nagainst " << describe(whole);
        last = std::move(now);
    }
    stage.remove_observer(&collector);
}

TEST(OpaqueRows, ARasterHidesOnlyWhereEveryPixelIsOpaque) {
    // 6 x 3 pixels at device (100, 50): row 0 opaque but for column 2; row 1 all opaque; row 2
    // opaque in columns 0-1 and 3-5, column 2 at 254.
    const std::vector<uint8_t> alpha{255, 255, 0,   255, 255, 255,  //
                                     255, 255, 255, 255, 255, 255,  //
                                     255, 255, 254, 255, 255, 255};
    const OpaqueRows rows = opaque_rows(alpha.data(), 6, 3);
    struct Case {
        const char* what;
        PixelRect area;
        bool hidden;
    };
    const Case cases[] = {
        {"the opaque row", {100, 51, 6, 1}, true},
        {"the longest run of each row", {103, 50, 3, 3}, true},
        {"over a transparent pixel", {101, 50, 3, 2}, false},
        {"over a nearly opaque pixel", {102, 51, 1, 2}, false},
        {"reaching past the raster's side", {103, 51, 4, 1}, false},
        {"reaching past its bottom", {103, 51, 2, 3}, false},
        {"above it", {103, 49, 2, 2}, false},
        {"nothing", {103, 51, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hides(rows, 100, 50, c.area), c.hidden);
    }
}

}  // namespace
}  // namespace platform
