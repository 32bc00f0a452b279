#pragma once
// Complete in-memory scenes built from the scene contract, so unit tests need no art: plain
// nodes at every contract path, clips with an empty frame for each frame the logic shows,
// everything visible.

#include <memory>
#include <string_view>

#include "dressup/profile.h"
#include "dressup/scene_contract.h"
#include "platform/scene/node.h"

namespace dressup::testing {

// The node at `path` below `root`, created (with any missing parents) when absent.
inline platform::Node& make_path(platform::Node& root, std::string_view path) {
    platform::Node* node = &root;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        const std::string_view step = path.substr(start, slash - start);
        platform::Node* next = node->child(step);
        if (!next) next = &node->add_child(std::make_shared<platform::Node>(std::string(step)));
        node = next;
        if (slash == std::string_view::npos) return *node;
        start = slash + 1;
    }
}

inline void add_contract(platform::Node& root, const std::vector<ContractNode>& contract) {
    for (const ContractNode& want : contract) {
        platform::Node& node = make_path(root, want.path);
        if (want.frames.empty()) continue;
        node.make_clip();
        for (int f : want.frames) {
            auto frame = std::make_shared<platform::Node>();
            frame->set_frame_number(f);
            node.add_child(std::move(frame));
        }
    }
}

// A doll screen package's root for `profile`.
inline std::shared_ptr<platform::Node> contract_scene(const DollProfile& profile) {
    auto root = std::make_shared<platform::Node>("scene");
    add_contract(*root, scene_contract(profile));
    return root;
}

inline std::shared_ptr<platform::Node> contract_scene(int profile_number) {
    return contract_scene(*profile_by_number(profile_number));
}

// The menu's art: screenHolder and doll1..doll12.
inline std::shared_ptr<platform::Node> contract_menu() {
    auto root = std::make_shared<platform::Node>("menu");
    add_contract(*root, menu_contract());
    return root;
}

}  // namespace dressup::testing
