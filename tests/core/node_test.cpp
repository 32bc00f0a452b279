/*
 * Checks the scene tree on a small doll that each test builds afresh: lookup by path, the frames
 * of a clip, tints, visibility and the delivery of taps. The last test hangs the same tree under a
 * stage and follows changes deep in it up to the stage's dirty flag and its observer.
 */
#include <gtest/gtest.h>

#include "platform/scene/node.h"
#include "platform/scene/stage.h"

using platform::ColourOffsets;
using platform::Node;

namespace {

std::shared_ptr<Node> named(const char* name) {
    return std::make_shared<Node>(name);
}

// body/{tops/{dress_1,dress_2}, lips(clip: 1, 2, 100)}
struct Doll {
    // The root owns the tree and the references below point into it, so they hold only while it
    // lives. Members are initialised in this order, and each needs its parent declared above it.
    std::shared_ptr<Node> root = named("root");
    Node& body = root->add_child(named("body"));
    Node& tops = body.add_child(named("tops"));
    Node& dress_1 = tops.add_child(named("dress_1"));
    Node& dress_2 = tops.add_child(named("dress_2"));
    // A reference must be bound at once, so a lambda called on the spot builds the whole clip and
    // returns it.
    Node& lips = [this]() -> Node& {
        Node& clip = body.add_child(named("lips"));
        clip.make_clip();
        // The gap between 2 and 100 shows that frames go by number, not by position.
        for (int n : {1, 2, 100}) {
            auto frame = std::make_shared<Node>();
            frame->set_frame_number(n);
            frame->add_child(named(n == 2 ? "smile" : "plain"));
            clip.add_child(frame);
        }
        return clip;
    }();
};

TEST(Node, FindsPathsThroughNamesAndFrames) {
    Doll d;
    EXPECT_EQ(d.root->find("body/tops/dress_2"), &d.dress_2);
    EXPECT_EQ(d.root->find("body/lips"), &d.lips);
    EXPECT_NE(d.root->find("body/lips/smile"), nullptr);  // frames are transparent to lookup
    EXPECT_EQ(d.root->find("body/tops/dress_9"), nullptr);
    // An empty part matches nothing; it is not skipped.
    EXPECT_EQ(d.root->find("body//tops"), nullptr);
    // The path leaves out the starting node's own name, so it can be given back to find() on that
    // node.
    EXPECT_EQ(d.dress_2.path_from(*d.root), "body/tops/dress_2");
}

TEST(Node, ClipStartsOnLowestFrameAndDrawsOnlyTheShownOne) {
    Doll d;
    EXPECT_TRUE(d.lips.is_clip());
    EXPECT_EQ(d.lips.frame(), 1);
    EXPECT_EQ(d.lips.frame_numbers(), (std::vector<int>{1, 2, 100}));
    // The test never touches this node's own visibility: what changes below comes only from which
    // frame the clip shows.
    Node* smile = d.root->find("body/lips/smile");
    EXPECT_FALSE(platform::visible_in_tree(*smile));
    d.lips.show_frame(2);
    EXPECT_TRUE(platform::visible_in_tree(*smile));
    d.lips.show_frame(100);
    EXPECT_FALSE(platform::visible_in_tree(*smile));
}

TEST(Node, TintIsCopiedAndReplaced) {
    Doll d;
    ColourOffsets cl{139, 0, 0};
    d.dress_1.set_tint(cl);
    cl.red = 5;  // the node keeps its own copy
    EXPECT_EQ(d.dress_1.tint(), (ColourOffsets{139, 0, 0}));
    // Added to the old offsets, this would give 139, 0, 255.
    d.dress_1.set_tint({0, 0, 255});
    EXPECT_EQ(d.dress_1.tint(), (ColourOffsets{0, 0, 255}));  // replaced, not added
}

TEST(Node, TapsGoToTheNearestHandlerAndNeverThroughHiddenNodes) {
    Doll d;
    std::vector<std::string> ran;
    // The handler receives the node it was set on, not the one tapped, so the first tap on dress_1
    // records "tops". The second records only "dress_1", as the nearer handler ends the search.
    d.tops.on_tap([&](Node& n) { ran.push_back(n.name()); });
    EXPECT_TRUE(platform::deliver_tap(d.dress_1));  // no handler of its own: the ancestor's runs
    d.dress_1.on_tap([&](Node& n) { ran.push_back(n.name()); });
    EXPECT_TRUE(platform::deliver_tap(d.dress_1));
    d.body.set_visible(false);
    EXPECT_FALSE(platform::deliver_tap(d.dress_1));  // hidden ancestor: dropped
    EXPECT_FALSE(platform::deliver_tap(d.lips));     // no handler anywhere up the chain
    EXPECT_EQ(ran, (std::vector<std::string>{"tops", "dress_1"}));
}

TEST(Node, HiddenNodeKeepsFrameAndTint) {
    Doll d;
    d.lips.show_frame(2);
    d.lips.set_tint({1, 2, 3});
    d.lips.set_visible(false);
    d.lips.set_visible(true);
    EXPECT_EQ(d.lips.frame(), 2);
    EXPECT_EQ(d.lips.tint(), (ColourOffsets{1, 2, 3}));
}

TEST(Node, SecondTapHandlerIsAProgrammingError) {
#ifndef NDEBUG
    Doll d;
    d.dress_1.on_tap([](Node&) {});
    // The statement runs in a child process, which must die with this text in its message.
    EXPECT_DEATH(d.dress_1.on_tap([](Node&) {}), "one tap handler");
#else
    GTEST_SKIP() << "asserts are off in this build";
#endif
}

struct Counter : platform::ChangeListener {
    int changes = 0;
    void node_changed(const Node&, platform::Change) override { ++changes; }
};

TEST(Stage, ChangesAnywhereMarkTheStageDirty) {
    platform::Stage stage(1200, 600);
    Counter counter;
    stage.add_observer(&counter);
    Doll d;
    // Adding the doll counts as one change, however many nodes come with it.
    stage.root().add_child(d.root);
    // Clears the dirty flag but not the counter, which still holds the add.
    stage.mark_drawn();
    EXPECT_FALSE(stage.dirty());
    d.dress_2.set_visible(false);
    d.body.set_x(210);
    d.body.set_x(210);  // no change, no report
    EXPECT_TRUE(stage.dirty());
    EXPECT_EQ(counter.changes, 3);  // the add, the visibility, the move
}

}  // namespace
