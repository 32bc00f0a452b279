// The rectangles a frame redraws: changes far apart are drawn on their own, near ones together,
// and together they always cover everything that changed.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/rects.h"
#include "platform/render/layers.h"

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

}  // namespace
}  // namespace platform
