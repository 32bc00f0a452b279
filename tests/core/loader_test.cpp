// The loader's promise: only the package requested last is ever attached, whatever order the
// completions arrive in, and an unloaded screen is gone before its nodes are.
#include <gtest/gtest.h>

#include <map>

#include "platform/event_queue.h"
#include "platform/loader.h"

using namespace platform;

namespace {

// A source whose completions the test releases by hand, in any order.
class ManualSource : public PackageSource {
  public:
    // Nothing completes here: the load stays pending until the test calls finish().
    void start(const std::string& name, std::function<void(LoadResult)> done,
               StillWanted wanted) override {
        pending_.emplace(name, std::move(done));
        // A second load of the same name replaces the first one's predicate, so wanted() answers
        // for the newest load only. Asking about a name never started makes at() throw.
        wanted_[name] = std::move(wanted);
    }
    // What the loader answers now for the last load of `name` started.
    bool wanted(const std::string& name) const { return wanted_.at(name)(); }
    LoadResult load_now(const std::string& name) override { return make(name); }
    size_t in_flight() const override { return pending_.size(); }
    void wait_idle() override {}

    void finish(const std::string& name, bool ok = true) {
        // When one name is pending twice, find() may return either entry, so a test cannot choose
        // which of the two completes.
        auto it = pending_.find(name);
        ASSERT_NE(it, pending_.end());
        // The callback is taken out and its entry erased before it runs, so in_flight() no longer
        // counts this load and the callback is free to start another one.
        auto done = std::move(it->second);
        pending_.erase(it);
        // A failure carries no tree, only the name and a reason; the failure test expects that
        // reason back word for word.
        done(ok ? make(name) : LoadResult{nullptr, {name}, "broken"});
    }

  private:
    static LoadResult make(const std::string& name) {
        auto root = std::make_shared<Node>();
        root->add_child(std::make_shared<Node>("body"));
        return {root, {name, 1, 900, 600}, ""};
    }
    // A multimap, because a name can be started again while its earlier load is still pending, and
    // both callbacks must be kept.
    std::multimap<std::string, std::function<void(LoadResult)>> pending_;
    std::map<std::string, StillWanted> wanted_;
};

struct Log : CallLog {
    std::vector<std::string> entries;
    void record(std::string e) override { entries.push_back(std::move(e)); }
};

// Its name stands in the list exactly as long as the object lives, so the tests can read which
// screens exist. The list must outlive the screen, which holds a reference to it.
struct Screen : LoadedScreen {
    explicit Screen(std::vector<std::string>& alive, std::string n) : alive(alive), name(n) {
        alive.push_back(name);
    }
    ~Screen() override { std::erase(alive, name); }
    std::vector<std::string>& alive;
    std::string name;
};

// Members are destroyed in reverse order, so the loader and the holder go before the list, log and
// source that the loader and its screens use. The factory captures this, so a Fixture must stay
// where it was built.
struct Fixture {
    ManualSource source;
    Log log;
    std::vector<std::string> alive;
    std::shared_ptr<Node> holder = std::make_shared<Node>("screenHolder");
    std::shared_ptr<Loader> loader = std::make_shared<Loader>(
        source,
        ScreenFactory{[](const Node& root, const PackageInfo&) {
                          // An empty list means nothing is missing. Trees from make() have a body,
                          // so they pass.
                          return root.child("body") ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"body: missing"};
                      },
                      [this](Node&, const PackageInfo& info) {
                          return std::make_unique<Screen>(alive, info.name);
                      }},
        log);
};

TEST(Loader, OnlyTheLastRequestIsAttachedInEitherCompletionOrder) {
    for (bool second_first : {false, true}) {
        Fixture f;
        f.loader->attach_to(*f.holder);
        f.loader->load("doll1");
        // Unloading while doll1 is still pending must make its completion stale, whether it comes
        // before doll2's or after.
        f.loader->unload();
        f.loader->load("doll2");
        if (second_first) {
            f.source.finish("doll2");
            f.source.finish("doll1");
        } else {
            f.source.finish("doll1");
            f.source.finish("doll2");
        }
        EXPECT_EQ(f.loader->info().name, "doll2") << second_first;
        // One child and one live screen show that doll1's tree was neither added beside doll2's
        // nor given a screen of its own.
        EXPECT_EQ(f.loader->children().size(), 1u);
        EXPECT_EQ(f.alive, std::vector<std::string>{"doll2"});
    }
}

// With no unload in between, the second load alone must make the first stale; doll1 then completes
// last, when doll2 is already attached.
TEST(Loader, LoadWithoutUnloadStillAttachesOnlyTheLast) {
    Fixture f;
    f.loader->load("doll1");
    f.loader->load("doll2");
    f.source.finish("doll2");
    f.source.finish("doll1");
    EXPECT_EQ(f.loader->info().name, "doll2");
    EXPECT_EQ(f.alive, std::vector<std::string>{"doll2"});
}

TEST(Loader, UnloadRemovesScreenAndNodesAtOnceAndCancelsPending) {
    Fixture f;
    f.loader->load("doll3");
    f.source.finish("doll3");
    ASSERT_NE(f.loader->content(), nullptr);
    // Now doll3 is shown and doll4 is pending, so the one unload has both to remove and to cancel.
    f.loader->load("doll4");
    f.loader->unload();
    EXPECT_EQ(f.loader->content(), nullptr);
    EXPECT_TRUE(f.alive.empty());
    f.source.finish("doll4");  // cancelled: ignored
    EXPECT_EQ(f.loader->content(), nullptr);
    EXPECT_FALSE(f.loader->pending());
}

TEST(Loader, FailedOrRefusedPackageAttachesNothingAndTellsTheCallback) {
    Fixture f;
    std::vector<std::string> failures;
    f.loader->on_failure(
        [&](const std::string& p, const std::string& why) { failures.push_back(p + ": " + why); });
    f.loader->load("doll5");
    f.source.finish("doll5", false);
    EXPECT_EQ(f.loader->content(), nullptr);
    EXPECT_EQ(failures, std::vector<std::string>{"doll5: broken"});
    EXPECT_EQ(f.log.entries.back(), "load-failed:doll5");
}

TEST(Loader, CompletionAfterTheLoaderIsGoneIsIgnored) {
    auto f = std::make_unique<Fixture>();
    f->loader->load("doll6");
    // The fixture still owns the source, so this reference stays valid after the loader is gone.
    ManualSource& src = f->source;
    f->loader.reset();  // nothing else keeps the loader
    EXPECT_FALSE(src.wanted("doll6"));
    // No expectation follows: the test passes if the late callback runs without touching the
    // destroyed loader.
    src.finish("doll6");
}

// The source may skip the work of a load that a later tap or an unload made stale.
TEST(Loader, TellsTheSourceWhichLoadsAreStillWanted) {
    Fixture f;
    f.loader->load("doll1");
    EXPECT_TRUE(f.source.wanted("doll1"));
    f.loader->load("doll2");
    EXPECT_FALSE(f.source.wanted("doll1"));
    EXPECT_TRUE(f.source.wanted("doll2"));
    f.loader->unload();
    EXPECT_FALSE(f.source.wanted("doll2"));
    f.loader->load("doll1");  // the same doll again: only the new load is wanted
    EXPECT_TRUE(f.source.wanted("doll1"));
    // Completes doll2 and one of the two doll1 loads; the other callback is destroyed unrun with
    // the fixture.
    f.source.finish("doll2");
    f.source.finish("doll1");
}

TEST(PackageName, OnlyPlainNamesAreAccepted) {
    for (const char* good : {"doll1", "doll12", "menu", "a_b"})
        EXPECT_TRUE(valid_package_name(good));
    // Between them these cover the empty name, path separators and dots, a capital, a leading
    // digit and a space.
    for (const char* bad : {"", "../doll1", "doll1/x", "Doll1", "1doll", "doll 1", "doll1.svg",
                            "/etc/passwd", ".."}) {
        EXPECT_FALSE(valid_package_name(bad)) << bad;
    }
}

}  // namespace
