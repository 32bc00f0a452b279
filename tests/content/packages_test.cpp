// The packed art: every package passes the scene contract, gives the initial state the start-up
// leaves to the art, has something drawn under every control, draws nothing past the screen's
// right edge, keeps the doll on screen in the photo view, her hair and chin in view at zoom 2 and
// her face at the largest zoom, never leaves the doll bare, and shows a swatch on the skin, hair,
// highlights and eyes close to the colour of its chip.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "dressup/profile.h"
#include "dressup/scene_contract.h"
#include "platform/render/renderer.h"
#include "platform/scene/stage.h"
#include "platform/svg/parse.h"

namespace {

using platform::Node;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

platform::LoadResult load(const std::string& name) {
    auto bytes = read_file(std::string(DOLLHOUSE_CONTENT_DIR) + "/" + name + ".svg");
    EXPECT_FALSE(bytes.empty()) << name << " was not packed";
    return platform::parse_package(bytes, name);
}

// Device-pixel bounds of what is drawn, at scale 1, under `under` (or the whole stage).
struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
    bool empty() const { return x1 < x0; }
    void add(int x, int y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

bool inside(const Node& n, const Node* under) {
    for (const Node* p = &n; p; p = p->parent()) {
        if (p == under) return true;
    }
    return false;
}

Box drawn_box(platform::Stage& stage, const Node* under) {
    platform::Renderer renderer(stage);
    Box box;
    for (const auto& layer : renderer.layers(1.0)) {
        if (!layer.raster || (under && !inside(*layer.leaf, under))) continue;
        const auto& r = *layer.raster;
        for (int j = 0; j < r.height; ++j) {
            for (int i = 0; i < r.width; ++i) {
                if (r.at(i, j) >> 24) {
                    box.add(int(layer.origin_x) + r.x0 + i, int(layer.origin_y) + r.y0 + j);
                }
            }
        }
    }
    return box;
}

void for_each_node(Node& n, const std::function<void(Node&)>& f) {
    f(n);
    for (auto& c : n.children()) for_each_node(*c, f);
}

class DollPackage : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        result_ = load("doll" + std::to_string(GetParam()));
        ASSERT_TRUE(result_.ok()) << result_.error;
        stage_.set_root(result_.root);
    }
    Node& root() { return *result_.root; }
    Node& at(const std::string& path) {
        Node* n = root().find(path);
        EXPECT_NE(n, nullptr) << path;
        return *n;
    }

    platform::LoadResult result_;
    platform::Stage stage_{900, 600};
};

TEST_P(DollPackage, MeetsTheSceneContract) {
    EXPECT_EQ(result_.info.width, 900);
    EXPECT_EQ(result_.info.height, 600);
    auto problems = dressup::check_scene(root(), result_.info.profile);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
}

TEST_P(DollPackage, ArtShowsWhatTheStartUpLeavesAlone) {
    for (int n = 1; n <= 48; ++n) EXPECT_TRUE(at("brder/c_" + std::to_string(n)).visible()) << n;
    for (const char* b :
         {"hair_1", "hair_2", "eye_1", "eye_2", "lips", "dress_1", "dress_2", "dress_3", "shoes",
          "socks", "accs", "skins", "backs", "del", "shuffle", "ok", "minus", "plus"}) {
        EXPECT_TRUE(at(std::string("btns/") + b).visible()) << b;
    }
    EXPECT_FALSE(at("btns/for_back").visible());
    EXPECT_FALSE(at("btns/photo").visible());
    EXPECT_TRUE(at("body/pant_1").visible());
    EXPECT_EQ(at("body").scale_x(), 1.0);
}

TEST_P(DollPackage, EveryControlHasDrawnPixels) {
    // Show everything, so that each control's own drawing is laid out.
    for_each_node(root(), [](Node& n) { n.set_visible(true); });
    Box all = drawn_box(stage_, nullptr);
    ASSERT_FALSE(all.empty());
    const auto profile = dressup::profile_by_number(result_.info.profile);
    ASSERT_NE(profile, nullptr);
    for (const auto& c : dressup::scene_contract(*profile)) {
        if (c.kind != dressup::NodeKind::Button && c.kind != dressup::NodeKind::Tapped) continue;
        Node& n = at(c.path);
        if (n.is_clip()) n.show_frame(1);
        Box b = drawn_box(stage_, &n);
        EXPECT_FALSE(b.empty()) << c.path << " has nothing drawn to tap";
        if (c.kind == dressup::NodeKind::Button) {
            EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 < 900 && b.y1 < 600) << c.path;
        }
    }
}

// Nothing of a screen lies past its right edge, where the desktop would draw it over the menu's
// strip while the browser cuts it off: every node shown, every frame of every clip in turn, on a
// stage wider than the screen.
TEST_P(DollPackage, NothingIsDrawnPastTheScreensRightEdge) {
    platform::Stage wide(1200, 600);
    wide.set_root(result_.root);
    for_each_node(root(), [](Node& n) { n.set_visible(true); });
    for (const int frame : {1, 2, 3, 4, 5, 6, 100}) {
        for_each_node(root(), [frame](Node& n) {
            if (n.is_clip()) n.show_frame(frame);
        });
        for (auto& top : root().children()) {
            const Box b = drawn_box(wide, top.get());
            EXPECT_TRUE(b.empty() || b.x1 < 900)
                << top->name() << " frame " << frame << " is drawn to x " << b.x1;
        }
    }
}

TEST_P(DollPackage, DollStaysOnScreenInThePhotoViewAndFaceAtFullZoom) {
    Node& body = at("body");
    for_each_node(body, [](Node& n) { n.set_visible(true); });
    body.set_x(body.x() + 210);
    for (int frame = 1; frame <= 6; ++frame) {
        for_each_node(body, [frame](Node& n) {
            if (n.is_clip()) n.show_frame(frame);
        });
        Box b = drawn_box(stage_, &body);
        EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 < 900 && b.y1 < 600)
            << "frame " << frame << ": " << b.x0 << "," << b.y0 << " .. " << b.x1 << "," << b.y1;
    }
    body.set_x(body.x() - 210);
    body.set_scale(4, 4);
    Box eyes = drawn_box(stage_, &at("body/eyes"));
    EXPECT_TRUE(eyes.x0 >= 0 && eyes.y0 >= 0 && eyes.x1 < 900 && eyes.y1 < 600);
}

// Zoom scales the doll about her node's origin, so that origin decides what stays in view: at
// scale 2 the top of every hair style (long hair may leave at the bottom) and her head down to
// the chin, at scale 4 her eyes and every mouth, in the edit view and the photo view alike.
TEST_P(DollPackage, ZoomKeepsHerHairAndChinAtTwoAndHerFaceAtFour) {
    Node& body = at("body");
    for_each_node(body, [](Node& n) { n.set_visible(true); });
    std::vector<const Node*> hair;  // hair and bangs, with their highlights
    for (const auto& c : body.children()) {
        if (c->name().starts_with("hair") || c->name().starts_with("bang")) hair.push_back(c.get());
    }
    ASSERT_FALSE(hair.empty());
    struct Look {
        double scale;
        std::vector<const Node*> parts;
        bool whole;  // all of it on screen, or its top
    };
    const Look looks[] = {{2, hair, false},
                          {2, {&at("body/head")}, true},
                          {4, {&at("body/eyes"), &at("body/lips"), &at("body/teeth")}, true}};
    const double x = body.x();
    for (const double shift : {0.0, 210.0}) {
        body.set_x(x + shift);
        for (int frame = 1; frame <= 6; ++frame) {
            for_each_node(body, [frame](Node& n) {
                if (n.is_clip()) n.show_frame(frame);
            });
            for (const Look& look : looks) {
                body.set_scale(look.scale, look.scale);
                for (const Node* part : look.parts) {
                    Box b = drawn_box(stage_, part);
                    if (b.empty()) continue;  // a clip with fewer frames
                    EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 < 900 && (b.y1 < 600 || !look.whole))
                        << part->name() << " frame " << frame << " at scale " << look.scale
                        << (shift ? " in the photo view: " : ": ") << b.x0 << "," << b.y0 << " .. "
                        << b.x1 << "," << b.y1;
                }
            }
        }
    }
}

// CIE76 colour difference of two sRGB colours (D65).
double delta_e(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    auto lab = [](const std::array<double, 3>& rgb) {
        double lin[3];
        for (int c = 0; c < 3; ++c) {
            const double v = rgb[size_t(c)] / 255;
            lin[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
        const double xyz[3] = {(0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047,
                               0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2],
                               (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883};
        double f[3];
        for (int c = 0; c < 3; ++c) {
            f[c] = xyz[c] > 0.008856 ? std::cbrt(xyz[c]) : xyz[c] / 0.128418 + 4.0 / 29;
        }
        return std::array<double, 3>{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
    };
    const auto p = lab(a), q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Skin, hair, highlights and eyes are drawn on a dark base and start from a tint written in the
// art, so a swatch's offsets show close to the chip that paints them. Every doll's parts start
// from their tint (the start-up sets none of them); accessories are taken off, as glasses would
// tint the eyes.
TEST_P(DollPackage, SwatchesOnSkinHairAndEyesShowCloseToTheirChips) {
    const bool layered =
        dressup::profile_by_number(result_.info.profile)->hair == dressup::HairModel::LayeredHair;
    using Paths = std::vector<std::string>;
    const std::vector<Paths> parts = {{"body/body", "body/head"},
                                      layered
                                          ? Paths{"body/hairs/hair_color", "body/bangs/bang_color"}
                                          : Paths{"body/hair", "body/bang"},
                                      layered ? Paths{"body/hairs/hair_hl", "body/bangs/bang_hl"}
                                              : Paths{"body/hair_hl", "body/bang_hl"},
                                      {"body/eyes/eye01", "body/eyes/eye02"}};
    const double limits[] = {25, 25, 25, 18};  // the irises on black, their shading light
    for (int n = 1; n <= 6; ++n) at("body/accs_" + std::to_string(n)).set_visible(false);
    platform::Renderer renderer(stage_);
    for (size_t k = 0; k < parts.size(); ++k) {
        const auto& part = parts[k];
        for (const auto& path : part) {
            EXPECT_FALSE(at(path).tint().is_zero()) << path << " starts without its tint";
            at(path).set_visible(true);  // highlights may start switched off
        }
        auto shot = [&](platform::ColourOffsets tint) {
            for (const auto& path : part) at(path).set_tint(tint);
            platform::Bitmap b(900, 600);
            renderer.compose(b, 1.0, platform::kOpaqueWhite);
            return b;
        };
        // Where the darkest and the lightest swatch differ a long way is the part.
        const platform::Bitmap dark = shot({-180, -180, -180}), light = shot({225, 225, 225});
        auto channel = [](uint32_t p, int c) { return double((p >> (16 - 8 * c)) & 0xff); };
        for (const platform::ColourOffsets chip :
             {platform::ColourOffsets{225, 170, 140}, {70, 130, 180}, {255, 0, 0}, {0, 0, 128}}) {
            const platform::Bitmap b = shot(chip);
            std::array<double, 3> sum{};
            int count = 0;
            for (size_t i = 0; i < b.pixels.size(); ++i) {
                bool moved = true;
                for (int c = 0; c < 3; ++c) {
                    moved = moved && channel(light.pixels[i], c) - channel(dark.pixels[i], c) > 120;
                }
                if (!moved) continue;
                for (int c = 0; c < 3; ++c) sum[size_t(c)] += channel(b.pixels[i], c);
                ++count;
            }
            ASSERT_GT(count, 30) << part.front();
            for (double& v : sum) v /= count;
            const std::array<double, 3> want{double(chip.red), double(chip.green),
                                             double(chip.blue)};
            EXPECT_LT(delta_e(sum, want), limits[k])
                << part.front() << " under " << chip.red << " " << chip.green << " " << chip.blue;
        }
    }
}

// No sequence of taps leaves the doll bare. The briefs (`pant_1`) are always worn; the bandeau
// (`pant`) is hidden only while a top or a one-piece is worn. Garments only ever cover more, so
// it is enough that the briefs cover the hips with nothing on, and that each top and each
// one-piece alone covers the chest once the bandeau is gone. The skin is painted pure green to
// find it; the boxes are in doll units around the chest and the hips.
TEST_P(DollPackage, NoTapsLeaveTheDollBare) {
    struct Area {
        const char* what;
        double x, y, w, h;
    };
    const Area chest{"chest", -30, 116, 60, 24}, hips{"hips", -40, 210, 80, 44};
    at("body/body").set_tint({-255, 255, -255});
    at("body/head").set_tint({-255, 255, -255});
    const char* families[] = {"body/tops", "body/bottoms", "body/dress_3"};
    auto undress = [&] {
        for (const char* f : families) {
            for (int n = 1; n <= 6; ++n)
                at(std::string(f) + "/dress_" + std::to_string(n)).set_visible(false);
        }
    };
    platform::Renderer renderer(stage_);
    // Doll units are drawn about the middle of her face, where the skin node stands in body.
    const double face_x = at("body").x() + at("body/body").x();
    const double face_y = at("body").y() + at("body/body").y();
    auto skin_shows = [&](const Area& a) {
        platform::Bitmap b(900, 600);
        renderer.compose(b, 1.0, platform::kOpaqueWhite);
        int green = 0;
        for (int y = int(face_y + a.y); y < int(face_y + a.y + a.h); ++y) {
            for (int x = int(face_x + a.x); x < int(face_x + a.x + a.w); ++x) {
                const uint32_t p = b.at(x, y);
                green += ((p >> 16) & 0xff) < 60 && ((p >> 8) & 0xff) > 200 && (p & 0xff) < 60;
            }
        }
        return green;
    };
    undress();
    at("body/pant").set_visible(true);
    EXPECT_EQ(skin_shows(hips), 0) << "the briefs leave the hips bare";
    EXPECT_EQ(skin_shows(chest), 0) << "the bandeau leaves the chest bare";
    at("body/pant").set_visible(false);
    for (const char* f : {"body/tops", "body/dress_3"}) {
        for (int n = 1; n <= 6; ++n) {
            undress();
            const std::string item = std::string(f) + "/dress_" + std::to_string(n);
            at(item).set_visible(true);
            EXPECT_EQ(skin_shows(chest), 0) << item << " alone leaves the chest bare";
            EXPECT_EQ(skin_shows(hips), 0) << item << " alone leaves the hips bare";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dolls, DollPackage, testing::Range(1, 13));

TEST(MenuPackage, HasTheHolderAndTwelveDrawnButtons) {
    auto menu = load("menu");
    ASSERT_TRUE(menu.ok()) << menu.error;
    EXPECT_EQ(menu.info.width, 1200);
    EXPECT_EQ(menu.info.height, 600);
    auto problems = dressup::check_menu(*menu.root);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    platform::Stage stage(1200, 600);
    stage.set_root(menu.root);
    Node* holder = menu.root->find("screenHolder");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->x(), 0);
    EXPECT_EQ(holder->y(), 0);
    for (int n = 1; n <= 12; ++n) {
        Node* b = menu.root->find("doll" + std::to_string(n));
        ASSERT_NE(b, nullptr);
        Box box = drawn_box(stage, b);
        EXPECT_TRUE(!box.empty() && box.x0 >= 900 && box.x1 < 1200 && box.y0 >= 0 && box.y1 < 600)
            << "doll" << n;
    }
}

}  // namespace
