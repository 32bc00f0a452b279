#pragma once
// A dress-up screen on a contract scene, inside the fake platform's holder, driven by taps as the
// platform delivers them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dressup/screen.h"
#include "tests/dressup/contract_scene.h"
#include "tests/dressup/fake_platform.h"

namespace dressup::testing {

class ScreenTest : public ::testing::Test {
  protected:
    // `prepare` may change the art before the start-up runs.
    void make_screen(int profile, const std::function<void(Node&)>& prepare = {}) {
        screen.reset();
        if (root) root->parent()->remove_child(*root);
        root = contract_scene(profile);
        if (prepare) prepare(*root);
        fake.stage.root().find("screenHolder")->add_child(root);
        screen = std::make_unique<DressUpScreen>(*root, *profile_by_number(profile), fake.platform);
    }

    Node& node(const std::string& path) {
        Node* n = root->find(path);
        if (!n) ADD_FAILURE() << "no node " << path;
        return n ? *n : *root;
    }
    bool visible(const std::string& path) { return node(path).visible(); }
    int frame(const std::string& path) { return node(path).frame(); }
    ColourOffsets tint(const std::string& path) { return node(path).tint(); }

    // Which of prefix1..prefix`count` are visible, as "1,3"; empty when none.
    std::string shown(const std::string& prefix, int count) {
        std::string out;
        for (int n = 1; n <= count; ++n) {
            if (visible(prefix + std::to_string(n))) {
                if (!out.empty()) out += ',';
                out += std::to_string(n);
            }
        }
        return out;
    }

    // The shoes worn, as shown() writes them ("" for none); the two clips of a pair must agree.
    std::string worn_shoes() {
        if (!root->find("body/shoesa")) return shown("body/shoes/shoes_", 6);
        EXPECT_EQ(frame("body/shoesa"), frame("body/shoesb"));
        const int f = frame("body/shoesa");
        return f == 100 ? "" : std::to_string(f);
    }

    // Every named node at and below `path`: path, visibility, frame (clips) and tint, one per line.
    std::string dump(const std::string& path = "body") {
        std::string out;
        std::function<void(const Node&)> walk = [&](const Node& n) {
            if (n.is_named()) {
                const auto& t = n.tint();
                out += n.path_from(*root) + (n.visible() ? " shown" : " hidden") +
                       (n.is_clip() ? " frame=" + std::to_string(n.frame()) : "") +
                       " tint=" + std::to_string(t.red) + "," + std::to_string(t.green) + "," +
                       std::to_string(t.blue) + "\n";
            }
            for (const auto& c : n.children()) walk(*c);
        };
        walk(node(path));
        return out;
    }

    // Taps each path in turn; returns whether every tap reached a handler.
    bool tap(std::initializer_list<const char*> paths) {
        bool all = true;
        for (const char* p : paths) all = platform::deliver_tap(node(p)) && all;
        return all;
    }

    FakePlatform fake;
    std::shared_ptr<Node> root;
    std::unique_ptr<DressUpScreen> screen;
};

}  // namespace dressup::testing
