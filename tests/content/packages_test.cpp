// The packed art: every package passes the scene contract, gives the initial state the start-up
// leaves to the art, has something drawn under every control, and keeps the doll on screen in the
// photo view and the face in view at the largest zoom.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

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
