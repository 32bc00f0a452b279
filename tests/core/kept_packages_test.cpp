// Packages kept once read: a revisit gets a fresh tree in the state the art gives it, whatever the
// last screen did to its own tree; it still arrives through the event queue and only if wanted;
// the budget drops the least recently asked for; a screen that is gone leaves only the rasters
// of the window's scale; a package not drawn whole is not kept.
#include <gtest/gtest.h>

#include <map>

#include "platform/event_queue.h"
#include "platform/kept_packages.h"

using namespace platform;

namespace {

// Counts what it is asked to keep and says it holds a fixed number of bytes.
class FakeDrawing final : public Drawing {
  public:
    Rect bounds() const override { return {0, 0, 1, 1}; }
    std::shared_ptr<const Raster> raster(double, double) const override {
        return std::make_shared<Raster>();
    }
    size_t kept_bytes() const override { return 100; }
    void keep_only_raster(double sx, double sy) const override { kept.emplace_back(sx, sy); }
    bool given_up() const override { return gave_up; }
    mutable std::vector<std::pair<double, double>> kept;
    bool gave_up = false;
};

// Reads every package at once, completing through the queue, and counts the reads.
class CountingSource final : public PackageSource {
  public:
    explicit CountingSource(EventQueue& events) : events_(events) {}
    void start(const std::string& name, std::function<void(LoadResult)> done,
               StillWanted) override {
        ++reads[name];
        ++pending_;
        events_.post([this, name, done] {
            --pending_;
            done(make(name));
        });
    }
    LoadResult load_now(const std::string& name) override { return make(name); }
    size_t in_flight() const override { return pending_; }
    void wait_idle() override {}

    std::map<std::string, int> reads;
    std::shared_ptr<FakeDrawing> drawing = std::make_shared<FakeDrawing>();

  private:
    size_t pending_ = 0;
    // root (scale 2) / body (scale 1.5, hidden) / lips (clip on frame 2 of 1..3) / frames, and a
    // drawing leaf under body.
    LoadResult make(const std::string& name) {
        auto root = std::make_shared<Node>();
        root->set_scale(2, 2);
        auto body = std::make_shared<Node>("body");
        body->set_scale(1.5, 1.5);
        body->set_x(30);
        body->set_visible(false);
        body->set_tint({5, -6, 7});
        auto lips = std::make_shared<Node>("lips");
        lips->make_clip();
        for (int n = 1; n <= 3; ++n) {
            auto frame = std::make_shared<Node>();
            frame->set_frame_number(n);
            lips->add_child(frame);
        }
        lips->show_frame(2);
        auto leaf = std::make_shared<Node>();
        leaf->set_drawing(drawing);
        body->add_child(lips);
        body->add_child(leaf);
        root->add_child(body);
        return {root, {name, 3, 900, 600}, ""};
    }
    EventQueue& events_;
};

// One line per node: its name, state and drawing, depth first.
std::string describe(const Node& n, int depth = 0) {
    std::string out = std::string(size_t(depth), ' ') + n.name() + " v" +
                      std::to_string(n.visible()) + " x" + std::to_string(n.x()) + " s" +
                      std::to_string(n.scale_x()) + " t" + std::to_string(n.tint().red) +
                      std::to_string(n.tint().green) + std::to_string(n.tint().blue) + " c" +
                      std::to_string(n.is_clip()) + " f" + std::to_string(n.frame()) + " n" +
                      std::to_string(n.frame_number()) + " d" +
                      std::to_string(n.drawing() != nullptr) + "\n";
    for (const auto& c : n.children()) out += describe(*c, depth + 1);
    return out;
}

struct Kept : ::testing::Test {
    EventQueue events;
    CountingSource source{events};
    double window_scale = 1;
    KeptPackages kept{source, events, {2, 1000}, [this] { return window_scale; }};

    // Loads a package as the loader does and hands back what arrives.
    LoadResult load(const std::string& name, bool wanted = true) {
        LoadResult got;
        bool arrived = false;
        kept.start(
            name,
            [&](LoadResult r) {
                got = std::move(r);
                arrived = true;
            },
            [wanted] { return wanted; });
        EXPECT_FALSE(arrived) << "a load completes later, through the queue";
        EXPECT_EQ(kept.in_flight(), 1u) << "read or kept, a load is in flight until it arrives";
        events.run_pending();
        EXPECT_TRUE(arrived);
        EXPECT_EQ(kept.in_flight(), 0u);
        return got;
    }
};

TEST_F(Kept, ARevisitIsAFreshCopyOfTheArtSharingOnlyTheDrawings) {
    LoadResult first = load("doll1");
    ASSERT_TRUE(first.ok());
    const std::string pristine = describe(*first.root);
    // What a screen does to its tree: shows, hides, tints, moves, zooms, changes frames.
    Node& body = *first.root->child("body");
    body.set_visible(true);
    body.set_tint({0, 0, 0});
    body.set_x(240);
    body.set_scale(4, 4);
    body.child("lips")->show_frame(3);
    body.on_tap([](Node&) {});
    first.root.reset();

    LoadResult again = load("doll1");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(source.reads["doll1"], 1);
    EXPECT_EQ(describe(*again.root), pristine);
    EXPECT_EQ(again.info.profile, 3);
    EXPECT_FALSE(again.root->child("body")->has_tap_handler());
    EXPECT_EQ(again.root->child("body")->children()[1]->drawing(), source.drawing);

    // Two screens of the same package at once do not share nodes either.
    LoadResult third = load("doll1");
    EXPECT_NE(third.root->child("body"), again.root->child("body"));
}

TEST_F(Kept, ALoadOfAPackageBeingPrefetchedWaitsForThatRead) {
    kept.prefetch("doll10");
    EXPECT_EQ(kept.in_flight(), 1u);
    LoadResult got;
    kept.start("doll10", [&](LoadResult r) { got = std::move(r); }, {});
    EXPECT_EQ(kept.in_flight(), 1u) << "one read, one load";
    events.run_pending();
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(kept.in_flight(), 0u);
    EXPECT_EQ(source.reads["doll10"], 1);
    kept.prefetch("doll10");  // kept already: nothing to read
    EXPECT_EQ(source.reads["doll10"], 1);
}

TEST_F(Kept, AKeptLoadNoLongerWantedArrivesAsAFailure) {
    load("doll1");
    LoadResult stale = load("doll1", false);
    EXPECT_FALSE(stale.ok());
    EXPECT_FALSE(stale.error.empty());
}

TEST_F(Kept, TheLeastRecentlyAskedForGoFirst) {
    // Budget: two packages. doll1 is asked for again, so doll2 is the one to go.
    load("doll1");
    load("doll2");
    load("doll1");
    load("doll3");
    EXPECT_TRUE(kept.holds("doll1"));
    EXPECT_FALSE(kept.holds("doll2"));
    EXPECT_TRUE(kept.holds("doll3"));
    load("doll2");
    EXPECT_EQ(source.reads["doll2"], 2);
    EXPECT_EQ(source.reads["doll1"], 1);

    // Bytes: ten packages' drawings would not fit in 250 bytes; the most recent always stays.
    KeptPackages small{source, events, {10, 250}};
    for (const char* name : {"doll4", "doll5", "doll6"}) {
        small.start(name, [](LoadResult) {}, {});
        events.run_pending();
    }
    EXPECT_EQ(small.kept(), 2u);
    EXPECT_TRUE(small.holds("doll6"));
}

// A package part of whose art was never drawn (the job drawing it was given up) is not whole:
// the next load reads it again, and the source says what it says of such a file.
TEST_F(Kept, APackageWhoseDrawingWasGivenUpIsReadAgain) {
    load("doll1");
    source.drawing->gave_up = true;
    load("doll1");
    EXPECT_EQ(source.reads["doll1"], 2);
}

TEST_F(Kept, AScreenThatIsGoneKeepsOnlyTheRastersOfTheWindowsScale) {
    window_scale = 2;
    LoadResult shown = load("doll1");
    load("doll2");
    EXPECT_TRUE(source.drawing->kept.empty()) << "doll1's screen is still alive";
    shown.root.reset();
    load("doll2");
    // The leaf's device scale: the window's 2, times root 2, times body 1.5.
    ASSERT_FALSE(source.drawing->kept.empty());
    EXPECT_EQ(source.drawing->kept.front(), (std::pair{6.0, 6.0}));
}

}  // namespace
