#pragma once
// The scene contract: every node the dress-up logic reads or changes, by path from a screen
// package's root, for one doll profile; and the nodes the menu's art must provide. The package
// checker, the art packer's tests and the screen factory all check packages against these lists,
// so the game never runs a handler on a half-present scene.

#include <string>
#include <vector>

#include "dressup/profile.h"
#include "platform/scene/node.h"

namespace dressup {

// Node: a plain node whose visibility, tint, scale or position the logic sets.
// Clip: a node whose shown frame the logic selects.
// Button: a control that receives taps and is otherwise only shown or hidden.
// Tapped: an item on the doll that is worn or taken off and also receives taps.
enum class NodeKind { Node, Clip, Button, Tapped };

struct ContractNode {
    std::string path;  // "body/tops/dress_1"
    NodeKind kind;
    std::vector<int> frames;  // frames the logic shows; non-empty means the node must be a clip
};

// Every node the logic reads or changes for that profile, parents before their children, with the
// frames each clip must have: lips and teeth 1..5; the six LayeredHair layers 1..6; SwappedHair's
// hair_hl and bang_hl 1..6; ShoePair's shoesa and shoesb 1..6 and 100 (these two are tapped clips).
std::vector<ContractNode> scene_contract(const DollProfile& profile);

// The menu's art: `screenHolder` and the twelve doll buttons, direct children of its root.
std::vector<ContractNode> menu_contract();

// One line per problem, naming the path and what is wrong: "body/lips: missing",
// "body/lips: not a clip", "body/lips: missing frame 3", "brder/c_7: name used twice",
// "unknown profile 9". Names the logic looks up must be unique among their siblings. Below a
// node that is missing or used twice nothing more is reported. Empty means sound.
std::vector<std::string> check_scene(const platform::Node& root, int profile_number);
std::vector<std::string> check_menu(const platform::Node& root);

// The same check against any list of contract nodes.
std::vector<std::string> check_nodes(const platform::Node& root,
                                     const std::vector<ContractNode>& contract);

}  // namespace dressup
