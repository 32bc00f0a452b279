// Rasters of drawing leaves: where their pixels land, at scale 1 and 4, and their stacking.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/svg/parse.h"
#include "platform/svg/rsvg_art.h"

namespace platform {
namespace {

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;

// The pixel covering a local point of the owning node, or 0 outside the raster.
uint32_t pixel_at(const Raster& r, double x, double y) {
    const int i = int(std::floor(x * r.scale_x)) - r.x0, j = int(std::floor(y * r.scale_y)) - r.y0;
    if (i < 0 || j < 0 || i >= r.width || j >= r.height) return 0;
    return r.at(i, j);
}

class RasterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        result = parse_package(svg_test::read_fixture("pixels.svg"), "pixels");
        ASSERT_TRUE(result.ok()) << result.error;
    }
    // The drawing of the index-th child of the node at `path`.
    const Drawing& drawing(const char* path, size_t index = 0) {
        Node* n = result.root->find(path);
        EXPECT_NE(n, nullptr) << path;
        const auto& d = n->children().at(index)->drawing();
        EXPECT_NE(d, nullptr);
        return *d;
    }
    LoadResult result;
};

TEST_F(RasterTest, LeafIsDrawnInItsOwnersLocalUnitsCrispAtEveryScale) {
    // The red rect is at x 10..30, y 10..20 in body's units (body is translated and scaled);
    // its edges fall on device pixels at both scales, so they must come out sharp.
    for (int s : {1, 4}) {
        auto r = drawing("body", 0).raster(s, s);
        EXPECT_EQ(r->scale_x, s);
        EXPECT_EQ(r->x0, 10 * s);
        EXPECT_EQ(r->y0, 10 * s);
        EXPECT_EQ(r->width, 20 * s);
        EXPECT_EQ(r->height, 10 * s);
        EXPECT_EQ(pixel_at(*r, 10.0, 10.0), kRed) << "scale " << s;
        EXPECT_EQ(pixel_at(*r, 29.9, 19.9), kRed) << "scale " << s;
        EXPECT_EQ(pixel_at(*r, 10.0 - 0.5 / s, 15), 0u) << "scale " << s;
        // Asked again, the same raster comes back from the cache.
        EXPECT_EQ(drawing("body", 0).raster(s, s), r);
    }
    const Rect b = drawing("body", 0).bounds();
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.width, 20);
}

TEST_F(RasterTest, RunsAroundALabelledNodeStayApartInOrder) {
    Node& body = *result.root->find("body");
    ASSERT_EQ(body.children().size(), 3u);
    EXPECT_EQ(body.children()[1]->name(), "blue");
    auto under = drawing("body", 0).raster(1, 1);
    auto blue = body.children()[1]->children().at(0)->drawing()->raster(1, 1);
    auto over = drawing("body", 2).raster(1, 1);
    // Each run holds only its own art: the red one has no green in it, and so on.
    EXPECT_EQ(pixel_at(*under, 25, 15), kRed);
    EXPECT_EQ(pixel_at(*under, 35, 15), 0u);
    EXPECT_EQ(pixel_at(*blue, 25, 15), kBlue);
    EXPECT_EQ(pixel_at(*over, 35, 15), kGreen);
    EXPECT_EQ(pixel_at(*over, 25, 15), 0u);
}

TEST_F(RasterTest, StraightStrokedLineGetsATightWholeRaster) {
    // The line runs from (300, 300) to (400, 300), 4 units wide: all of it, and little more.
    for (int s : {1, 4}) {
        auto r = drawing("line").raster(s, s);
        EXPECT_GE(r->x0, 299 * s) << "scale " << s;
        EXPECT_LE(r->x0, 300 * s) << "scale " << s;
        EXPECT_GE(r->x0 + r->width, 400 * s) << "scale " << s;
        EXPECT_LE(r->x0 + r->width, 401 * s) << "scale " << s;
        EXPECT_GE(r->y0, 297 * s) << "scale " << s;
        EXPECT_LE(r->y0 + r->height, 303 * s) << "scale " << s;
        EXPECT_EQ(pixel_at(*r, 300.1, 299), kBlue) << "scale " << s;
        EXPECT_EQ(pixel_at(*r, 399.9, 301), kBlue) << "scale " << s;
    }
}

TEST_F(RasterTest, GradientsAreRendered) {
    auto r = drawing("shaded").raster(1, 1);
    const uint32_t left = pixel_at(*r, 501, 120), right = pixel_at(*r, 598, 120);
    EXPECT_EQ(left >> 24, 0xffu);
    EXPECT_LT(left & 0xff, 0x20u);
    EXPECT_GT(right & 0xff, 0xe0u);
}

TEST(RasterInk, EveryPixelLibrsvgDrawsLandsInTheRaster) {
    // However a run's box is found (plain art is recorded and played back, other art measured by
    // librsvg), its raster holds all its ink, where librsvg draws it from the whole document.
    struct Case {
        const char* what;
        const char* art;  // inside a node "a" at (7, 3)
    };
    const Case cases[] = {
        {"curve with a wide round-capped stroke",
         R"svg(<path d="M5 60 C 30 0 60 120 90 40" fill="none" stroke="#036" stroke-width="9"
             stroke-linecap="round"/>)svg"},
        {"straight square-capped line",
         R"svg(<line x1="10" y1="30" x2="80" y2="30" stroke="#900" stroke-width="5"
             stroke-linecap="square"/>)svg"},
        {"gradient under a clip path, partly left of the node",
         R"svg(<clipPath id="c"><circle cx="20" cy="40" r="30"/></clipPath>
             <radialGradient id="g"><stop offset="0" stop-color="#ff0"/>
             <stop offset="1" stop-color="#0a0"/></radialGradient>
             <rect x="-15" y="0" width="90" height="90" fill="url(#g)" clip-path="url(#c)"/>)svg"},
        {"group opacity", R"svg(<g opacity="0.6"><rect x="10" y="10" width="40" height="30"
             fill="#c0c"/><circle cx="50" cy="40" r="20" fill="#0cc"/></g>)svg"},
    };
    constexpr int kSize = 120, kX = 7, kY = 3;
    for (const Case& c : cases) {
        const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg"
            xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="120" height="120">
            <g id="a" inkscape:label="a" transform="translate(7 3)">)svg" +
                                std::string(c.art) + "</g></svg>";
        auto result = parse_package(svg, "ink");
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error;
        auto raster = result.root->find("a")->children().at(0)->drawing()->raster(1, 1);

        std::string error;
        auto whole = svg::RsvgArt::load(svg, kSize, kSize, error);
        ASSERT_TRUE(whole) << error;
        std::vector<uint32_t> expected(kSize * kSize);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(expected.data()),
                                                CAIRO_FORMAT_ARGB32, kSize, kSize, kSize * 4);
        cairo_t* cr = cairo_create(surface);
        ASSERT_TRUE(whole->render(cr, "a"));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);

        int inked = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const uint32_t want = expected[size_t(y) * kSize + x];
                const uint32_t got = pixel_at(*raster, x - kX + 0.5, y - kY + 0.5);
                inked += want != 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Played back, cairo may round a channel the other way.
                    if (std::abs(int((want >> shift) & 0xff) - int((got >> shift) & 0xff)) > 1) {
                        ++wrong;
                        break;
                    }
                }
            }
        }
        EXPECT_GT(inked, 100) << c.what;
        EXPECT_EQ(wrong, 0) << c.what << ": pixels differing from librsvg's";
    }
}

TEST(RasterInk, ArtDrawnThroughAScratchSurfaceIsCountedAtItsInk) {
    // librsvg draws these through a surface of its own, which a recording would count as large
    // as the stage: twelve such runs on a 2000 by 1500 stage would pass a load's budget of 2^25
    // pixels, though each inks a 30 by 30 square.
    const char* cases[] = {
        R"svg(<g opacity="0.5">ART</g>)svg",
        R"svg(<style>rect { stroke: none }</style><g>ART</g>)svg",
        R"svg(<g style="mix-blend-mode:multiply">ART</g>)svg",
        R"svg(<clipPath id="c" clipPathUnits="objectBoundingBox"><rect width="1" height="1"/>
            </clipPath><g clip-path="url(#c)">ART</g>)svg",
        R"svg(<mask id="m"><rect width="2000" height="1500" fill="#fff"/></mask>
            <g mask="url(#m)">ART</g>)svg",
    };
    for (const char* wrapper : cases) {
        std::string runs;
        for (int i = 0; i < 12; ++i) {
            const std::string x = std::to_string(100 + 150 * i);
            runs += "<g inkscape:label=\"part" + std::to_string(i) + "\"><rect x=\"" + x +
                    "\" y=\"100\" width=\"30\" height=\"30\" fill=\"#f00\" opacity=\"0.5\"/>"
                    "<circle cx=\"" +
                    x + "\" cy=\"100\" r=\"5\"/></g>";
        }
        std::string art = wrapper;
        art.replace(art.find("ART"), 3, runs);
        auto result = parse_package(R"svg(<svg xmlns="http://www.w3.org/2000/svg"
            xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="2000"
            height="1500">)svg" + art + "</svg>",
                                    "ink");
        ASSERT_TRUE(result.ok()) << wrapper << ": " << result.error;
        EXPECT_TRUE(rasterise_package(*result.root, 1, 1)) << wrapper;
    }
}

TEST(RasterVisibility, HiddenArtStillRasterises) {
    // Visibility belongs to the scene graph: librsvg must draw a node hidden in the art.
    auto r = parse_package(R"(<svg xmlns="http://www.w3.org/2000/svg"
        xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="50" height="50">
        <g inkscape:label="socks" style="display:none"><rect width="10" height="10" fill="#f00"/></g>
        </svg>)",
                           "doll1");
    ASSERT_TRUE(r.ok()) << r.error;
    Node* socks = r.root->find("socks");
    ASSERT_NE(socks, nullptr);
    EXPECT_FALSE(socks->visible());
    auto raster = socks->children().at(0)->drawing()->raster(1, 1);
    EXPECT_EQ(pixel_at(*raster, 5, 5), kRed);
}

TEST(RasterOpacity, TranslucentShapesLookAsGroupOpacityDraws) {
    // Whatever the reader does to make translucent shapes cheap, the pixels stay those of the
    // element's opacity: the whole shape, both paints together, faded once.
    struct Case {
        const char* art;
        double x, y;      // a point of the node "a"
        uint32_t expect;  // premultiplied ARGB, each channel within 1
    };
    const Case cases[] = {
        {R"svg(<rect width="20" height="20" fill="#f00" opacity="0.5"/>)svg", 10, 10, 0x80800000},
        {R"svg(<rect width="20" height="20" fill="#f00" style="opacity:50%"/>)svg", 10, 10,
         0x80800000},
        // Stroke over fill: one fade of the stroke's blue, not blue faded over red faded.
        {R"svg(<rect x="2" y="2" width="16" height="16" fill="#f00" stroke="#00f" stroke-width="4"
            opacity="0.5"/>)svg",
         10, 2, 0x80000080},
        {R"svg(<line x1="0" y1="10" x2="20" y2="10" stroke="#00f" stroke-width="4" opacity="0.5"/>)svg",
         10, 10, 0x80000080},
        {R"svg(<g fill-opacity="0.5"><rect width="20" height="20" fill="#f00" opacity="0.5"/></g>)svg",
         10, 10, 0x40400000},
        {R"svg(<g stroke="#00f" stroke-width="4"><rect x="2" y="2" width="16" height="16" fill="#f00"
            opacity="0.5"/></g>)svg",
         10, 2, 0x80000080},
    };
    for (const Case& c : cases) {
        const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg"
            xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="40" height="40">
            <g inkscape:label="a">)svg" +
                                std::string(c.art) + "</g></svg>";
        auto r = parse_package(svg, "doll1");
        ASSERT_TRUE(r.ok()) << r.error;
        const uint32_t got =
            pixel_at(*r.root->find("a")->children().at(0)->drawing()->raster(1, 1), c.x, c.y);
        for (int shift = 0; shift < 32; shift += 8) {
            const int want = int(c.expect >> shift & 0xff), have = int(got >> shift & 0xff);
            EXPECT_NEAR(have, want, 1) << c.art << std::hex << " got " << got;
        }
    }
}

}  // namespace
}  // namespace platform
