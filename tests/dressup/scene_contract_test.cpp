/*
 * Checks the scene and menu validators by giving them node trees built in memory and comparing the
 * problem lines they return. A sound tree must give an empty list. Most damaged trees are compared
 * with the full list, so an extra line or a changed order fails as well as a lost one. Each tree
 * is built anew for its check, because the damage is done in place.
 */
#include "dressup/scene_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/dressup/contract_scene.h"

namespace dressup {
namespace {

using platform::Node;
using testing::contract_scene;

// Matches whole lines only, and lets other problems be present too.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SceneContract, EveryProfilesOwnSceneIsSound) {
    for (const DollProfile& p : kProfiles) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(check_scene(*contract_scene(p), p.number), std::vector<std::string>{});
    }
}

// A scene built for profile 1 is checked as profile 5, which yields more problems than the ones of
// interest, so single lines are looked up instead of comparing the list.
TEST(SceneContract, EachModelNeedsOnlyItsOwnNodes) {
    // A layered-hair, shoe-set scene lacks what swapped hair and a shoe pair need.
    auto problems = check_scene(*contract_scene(1), 5);
    EXPECT_TRUE(contains(problems, "body/hair: missing"));
    EXPECT_TRUE(contains(problems, "body/hair_hl: missing"));
    EXPECT_TRUE(contains(problems, "body/shoesa: missing"));
    // ...and a profile 5 scene carries none of the layered hair or the shoe set.
    auto contract = scene_contract(kProfiles[4]);
    for (const char* absent : {"body/hairs", "body/bangs", "body/shoes"}) {
        EXPECT_TRUE(std::none_of(contract.begin(), contract.end(), [&](const ContractNode& c) {
            return c.path == absent;
        })) << absent;
    }
}

struct Breakage {
    const char* what;
    std::function<void(Node& root)> damage;
    // The complete result in order, not just lines that must occur.
    std::vector<std::string> expected;
};

// The path must exist in the scene, since the found node is used without a check.
void remove(Node& root, const char* path) {
    Node* n = root.find(path);
    n->parent()->remove_child(*n);
}

TEST(SceneContract, ReportsEachProblemByPath) {
    const std::vector<Breakage> cases = {
        {"missing clip", [](Node& r) { remove(r, "body/lips"); }, {"body/lips: missing"}},
        {"plain node where a clip belongs",
         [](Node& r) {
             remove(r, "body/teeth");
             r.find("body")->add_child(std::make_shared<Node>("teeth"));
         },
         {"body/teeth: not a clip"}},
        {"missing frame",
         [](Node& r) {
             // Children count from 0, so index 2 is frame 3.
             Node& lips = *r.find("body/lips");
             lips.remove_child(*lips.children()[2]);
         },
         {"body/lips: missing frame 3"}},
        {"swatch name used twice",
         [](Node& r) { r.find("brder")->add_child(std::make_shared<Node>("c_7")); },
         {"brder/c_7: name used twice"}},
        {"double hidden inside an unlabelled group",
         [](Node& r) {
             // A group without a name adds nothing to the path, so this second pant has the same
             // path as the one directly under body and must be found as a double.
             auto group = std::make_shared<Node>();
             group->add_child(std::make_shared<Node>("pant"));
             r.find("body")->add_child(group);
         },
         {"body/pant: name used twice"}},
        {"missing parent reported once",
         [](Node& r) { remove(r, "body/tops"); },
         {"body/tops: missing"}},
    };
    for (const Breakage& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = contract_scene(2);
        c.damage(*root);
        EXPECT_EQ(check_scene(*root, 2), c.expected);
    }
}

TEST(SceneContract, UnknownProfileIsOneProblem) {
    // The number is rejected before any node is looked at, so the sound profile 1 scene adds no
    // further lines.
    EXPECT_EQ(check_scene(*contract_scene(1), 9), std::vector<std::string>{"unknown profile 9"});
    EXPECT_EQ(check_scene(*contract_scene(1), 0), std::vector<std::string>{"unknown profile 0"});
}

TEST(SceneContract, ShoePairNeedsTheNoShoesFrame) {
    auto root = contract_scene(5);
    Node& shoesb = *root->find("body/shoesb");
    // The last child is frame 100, the one a pair shows when no shoes are worn.
    shoesb.remove_child(*shoesb.children().back());
    EXPECT_EQ(check_scene(*root, 5), std::vector<std::string>{"body/shoesb: missing frame 100"});
}

TEST(MenuContract, NeedsHolderAndTwelveDolls) {
    auto menu = testing::contract_menu();
    EXPECT_EQ(check_menu(*menu), std::vector<std::string>{});
    // Taking out doll7 and adding a second doll3 leaves twelve doll nodes, so merely counting them
    // would miss both problems.
    remove(*menu, "doll7");
    menu->add_child(std::make_shared<Node>("doll3"));
    EXPECT_EQ(check_menu(*menu),
              (std::vector<std::string>{"doll3: name used twice", "doll7: missing"}));
}

}  // namespace
}  // namespace dressup
