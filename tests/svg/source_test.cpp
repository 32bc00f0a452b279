// Loading packages from a content folder: in the background through the event queue, at once,
// failures, and art that points outside the package.
#include "platform/svg/svg_package_source.h"

#include "platform/sanitized.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMagenta = 0xffff00ff, kGreen = 0xff00ff00;

// A fresh folder per test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("dollhouse-svg-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void write_png(const fs::path& path, double r, double g, double b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Every pixel of every drawing below `node`, at scale 1.
void each_pixel(const Node& node, const std::function<void(uint32_t)>& f) {
    if (node.drawing()) {
        for (uint32_t p : node.drawing()->raster(1, 1)->pixels) f(p);
    }
    for (const auto& c : node.children()) each_pixel(*c, f);
}

// Starts a load and runs the event queue until its completion has been delivered.
std::optional<LoadResult> load_and_deliver(SvgPackageSource& source, EventQueue& events,
                                           const std::string& name) {
    std::optional<LoadResult> got;
    source.start(name, [&](LoadResult r) { got = std::move(r); }, {});
    while (!got) {
        events.wait_for_event();
        events.run_pending();
    }
    return got;
}

class SourceTest : public ::testing::Test {
  protected:
    EventQueue events;
    SvgPackageSource source{svg_test::fixture_dir(), events, 2};
};

TEST_F(SourceTest, BackgroundLoadCompletesOnlyWhenTheEventQueueRuns) {
    std::optional<LoadResult> got;
    source.start("structure", [&](LoadResult r) { got = std::move(r); }, {});
    EXPECT_EQ(source.in_flight(), 1u);
    source.wait_idle();
    EXPECT_FALSE(got);  // done, but not delivered yet
    EXPECT_EQ(source.in_flight(), 1u);
    events.run_pending();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok()) << got->error;
    EXPECT_EQ(got->info.name, "structure");
    EXPECT_EQ(got->info.profile, 5);
    EXPECT_NE(got->root->find("body/lips"), nullptr);
    EXPECT_EQ(source.in_flight(), 0u);
}

TEST_F(SourceTest, FailedBackgroundLoadIsDeliveredWithItsError) {
    std::vector<LoadResult> got;
    source.start("missing", [&](LoadResult r) { got.push_back(std::move(r)); }, {});
    source.start("../fixtures/structure", [&](LoadResult r) { got.push_back(std::move(r)); }, {});
    source.wait_idle();
    events.run_pending();
    ASSERT_EQ(got.size(), 2u);
    for (const LoadResult& r : got) {
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_EQ(source.in_flight(), 0u);
}

// A load that stops being wanted before it is read, once read, or once parsed is dropped there
// and still delivered (as a failure), so the count of loads in flight comes back to zero.
TEST_F(SourceTest, LoadNoLongerWantedIsDroppedButStillDelivered) {
    for (int wanted_for : {0, 1, 2, 3}) {
        std::optional<LoadResult> got;
        auto asked = std::make_shared<std::atomic<int>>(0);
        source.start(
            "structure", [&](LoadResult r) { got = std::move(r); },
            [asked, wanted_for] { return ++*asked <= wanted_for; });
        source.wait_idle();
        events.run_pending();
        ASSERT_TRUE(got) << wanted_for;
        EXPECT_EQ(got->ok(), wanted_for == 3) << wanted_for << ": " << got->error;
        EXPECT_EQ(*asked, std::min(wanted_for + 1, 3)) << wanted_for;
        if (!got->ok()) {
            EXPECT_NE(got->error.find("cancelled"), std::string::npos) << got->error;
        }
        EXPECT_EQ(source.in_flight(), 0u);
    }
}

TEST_F(SourceTest, LoadNowReadsAndRasterisesAtOnce) {
    LoadResult r = source.load_now("pixels");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.info.width, 900);
    auto raster = r.root->find("body")->children().at(0)->drawing()->raster(1, 1);
    EXPECT_EQ(raster->width, 20);
    EXPECT_TRUE(events.empty());
}

TEST(SourceFailures, BadNamesAndUnreadableFilesFailCleanly) {
    TempDir dir;
    write(dir.path() / "broken.svg", "<svg width='9' height='9'>\n<g>\n</svg>");
    write(dir.path() / "secret.svg", "<svg width='9' height='9'/>");
    fs::create_directories(dir.path() / "folder.svg");
    EventQueue events;
    SvgPackageSource source(dir.path() / "content", events, 1);
    SvgPackageSource beside(dir.path(), events, 1);
    struct Case {
        PackageSource& source;
        std::string name;
        std::string error;  // the start of the line
    };
    const Case cases[] = {
        {source, "../secret", "bad package name \"../secret\""},
        {source, "/elsewhere/doll1", "bad package name \"/elsewhere/doll1\""},
        {source, "Doll1", "bad package name \"Doll1\""},
        {source, "", "bad package name \"\""},
        {source, "doll1\n", "bad package name \"doll1?\""},
        {source, "doll99", "cannot read "},
        {beside, "folder", "cannot read "},
        {beside, "broken", "malformed SVG: line 3: "},
    };
    for (const Case& c : cases) {
        LoadResult r = c.source.load_now(c.name);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
    }
    EXPECT_NE(beside.load_now("doll99").error.find("doll99.svg: no such file"), std::string::npos);
    EXPECT_NE(beside.load_now("folder").error.find("not a regular file"), std::string::npos);
}

TEST(SourceSafety, ExternalReferencesAreNeverFollowed) {
    // A distinctive magenta image and magenta art outside the content folder, referenced every
    // way the art could: relative and absolute paths, file:// URLs, <use>, paint, CSS @import.
    TempDir dir;
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    write_png(outside / "secret.png", 1, 0, 1);
    write_png(dir.path() / "content" / "secret.png", 1, 0, 1);  // beside the package: a file too
    write(outside / "art.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg">
        <linearGradient id="paint"><stop stop-color="#f0f"/></linearGradient>
        <rect id="shape" width="40" height="40" fill="#f0f"/></svg>)svg");
    write(outside / "style.css", "rect { fill: #ff00ff !important; }");
    // A data: image stays allowed; it shows that images are drawn at all.
    write_png(dir.path() / "green.png", 0, 1, 0);
    const std::string green_png = svg_test::base64(read_bytes(dir.path() / "green.png"));
    // @OUT@ is the absolute path of the outside folder, @GREEN@ the data: image's base64.
    std::string leak = R"svg(<?xml-stylesheet href="@OUT@/style.css"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="100" height="100">
  <style>@import url("../outside/style.css"); @import "file://@OUT@/style.css";</style>
  <g inkscape:label="body" xml:base="file://@OUT@/">
    <image x="0" y="0" width="20" height="20" href="../outside/secret.png"/>
    <image x="20" y="0" width="20" height="20" xlink:href="file://@OUT@/secret.png"/>
    <image x="40" y="0" width="20" height="20" href="@OUT@/secret.png"/>
    <image x="60" y="0" width="20" height="20" href="secret.png"/>
    <use x="0" y="20" href="../outside/art.svg#shape"/>
    <rect x="0" y="60" width="20" height="20" fill="url(../outside/art.svg#paint) #00f"/>
    <rect x="20" y="60" width="20" height="20" style="fill:url('file://@OUT@/art.svg#paint')"/>
    <image x="80" y="80" width="20" height="20" href="data:image/png;base64,@GREEN@"/>
    <defs><rect id="local" width="10" height="10" fill="#0f0"/></defs>
    <use x="60" y="60" href="#local"/>
  </g>
</svg>)svg";
    replace_all(leak, "@OUT@", outside.string());
    replace_all(leak, "@GREEN@", green_png);
    write(dir.path() / "content" / "leak.svg", leak);

    EventQueue events;
    SvgPackageSource source(dir.path() / "content", events, 1);
    LoadResult r = source.load_now("leak");
    ASSERT_TRUE(r.ok()) << r.error;
    // Green comes from the data: image and the local <use>: references inside the package work.
    int magenta = 0, green = 0;
    each_pixel(*r.root, [&](uint32_t p) {
        magenta += p == kMagenta;
        green += p == kGreen;
    });
    EXPECT_EQ(magenta, 0);
    EXPECT_GE(green, 20 * 20 + 10 * 10);
}

TEST(SourceLifetime, DestroyingWithLoadsQueuedJoinsCleanly) {
    EventQueue events;
    int delivered = 0;
    {
        SvgPackageSource source(svg_test::fixture_dir(), events, 1);
        for (int i = 0; i < 20; ++i)
            source.start("structure", [&](LoadResult) { ++delivered; }, {});
    }
    // Completions already posted still run after the source is gone; queued loads were dropped.
    events.run_pending();
    EXPECT_LT(delivered, 20);
}

// Art within the rules that takes far longer to draw than the deadline the tests set (half a
// second), although measuring it does not: about as costly as the rule and a load's budgets allow
// (fuzz/worst_case.py), over twice the stage: 120 uses of sixteen translucent rectangles, then 56
// masked ones (about two seconds), beside a small shape that is drawn. `hidden`: a wardrobe item
// not worn.
std::string slow_package(bool hidden = false) {
    const std::string full = R"svg(x="-450" y="-300" width="1800" height="1200")svg";
    std::string art = R"svg(<defs><g id="sixteen">)svg";
    for (int i = 0; i < 16; ++i) art += "<rect " + full + R"svg( fill-opacity="0.1"/>)svg";
    art += R"svg(</g><mask id="m"><rect )svg" + full +
           R"svg( fill="#fff" fill-opacity="0.9"/></mask></defs>)svg";
    for (int i = 0; i < 120; ++i) art += R"svg(<use href="#sixteen"/>)svg";
    for (int i = 0; i < 56; ++i) art += "<rect " + full + R"svg( fill="#369" mask="url(#m)"/>)svg";
    return std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg"
        xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="900" height="600">
        <rect width="5" height="5"/><g inkscape:label="slow")svg") +
           (hidden ? " display=\"none\"" : "") + ">" + art + "</g></svg>";
}

// Sanitizer builds run our own code several times slower (the system libraries that draw are
// not instrumented, so the slow art takes as long): their quick loads get more time.
constexpr int kSlowBuild = platform::kSanitizedBuild ? 2 : 1;
constexpr auto kShortDeadline = std::chrono::milliseconds(500) * kSlowBuild;
const std::string kTookLonger =
    kSlowBuild == 1 ? "took longer than 0.5 s to draw" : "took longer than 1 s to draw";

// A load past its deadline fails with a line saying so, its worker's place goes to a fresh one,
// and the loads after it still run: a package that never finishes drawing cannot hold the game.
// The same file is not drawn again (each try would set one more thread drawing it) until it
// changes.
TEST(SourceDeadline, ASlowLoadIsGivenUpAndLaterLoadsStillRun) {
    TempDir dir;
    const std::string quick = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="9"
        height="9"><rect width="5" height="5"/></svg>)svg";
    write(dir.path() / "slow.svg", slow_package());
    write(dir.path() / "quick.svg", quick);
    EventQueue events;
    SvgPackageSource source(dir.path(), events, 1, kShortDeadline);
    std::vector<LoadResult> got;
    auto load = [&](const char* name) {
        source.start(name, [&](LoadResult r) { got.push_back(std::move(r)); }, {});
    };
    for (const char* name : {"slow", "quick", "slow", "slow"}) load(name);
    source.wait_idle();
    events.run_pending();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].error, kTookLonger);
    EXPECT_TRUE(got[1].ok()) << got[1].error;
    for (size_t i : {2, 3}) {
        EXPECT_EQ(got[i].error, kTookLonger + " when last tried");
    }
    EXPECT_EQ(source.in_flight(), 0u);

    write(dir.path() / "slow.svg", quick);  // mended
    load("slow");
    source.wait_idle();
    events.run_pending();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_TRUE(got[4].ok()) << got[4].error;
}

size_t threads_now() {
    return size_t(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Given-up work lets go: eleven different slow dolls given up one after another never hold more
// than one thread beyond the source's own, and once the stuck drawing ends the threads are back
// to what they were; quick loads still run meanwhile.
TEST(SourceDeadline, ElevenStuckLoadsHoldAtMostOneThreadAndLetGo) {
    TempDir dir;
    for (int i = 0; i < 11; ++i) {
        write(dir.path() / ("slow" + std::to_string(i) + ".svg"), slow_package());
    }
    write(dir.path() / "quick.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="9"
        height="9"><rect width="5" height="5"/></svg>)svg");
    EventQueue events;
    SvgPackageSource source(dir.path(), events, 2, kShortDeadline);
    std::vector<LoadResult> got;
    auto load = [&](const std::string& name) {
        source.start(name, [&](LoadResult r) { got.push_back(std::move(r)); }, {});
    };
    load("quick");  // the drawing pool's threads start with the first load
    source.wait_idle();
    const size_t before = threads_now();
    size_t most = before;
    for (int i = 0; i < 11; ++i) {
        load("slow" + std::to_string(i));
        load("quick");
        source.wait_idle();
        most = std::max(most, threads_now());
    }
    events.run_pending();
    ASSERT_EQ(got.size(), 23u);
    for (const LoadResult& r : got) {
        const bool quick = r.info.name == "quick";
        EXPECT_EQ(r.error, quick ? "" : kTookLonger) << r.info.name;
    }
    EXPECT_LE(most, before + 1);
    // The stuck drawing ends on its own (seconds); the thread that drew it takes its place again.
    for (int tries = 0; tries < 300 * kSlowBuild && threads_now() != before; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(threads_now(), before);
}

// What a first frame does not draw is rasterised after the load's completion, by a job of its own
// under the same deadline. A package whose hidden art never finishes still shows at once; when
// that job is given up, what it had not drawn stays empty on every thread, the drawings say so
// (the kept packages drop such a package), later loads still run, and the file is not drawn
// again until it changes.
TEST(SourceDeadline, HiddenArtThatNeverFinishesIsGivenUpAndThePackageStillShows) {
    TempDir dir;
    write(dir.path() / "slow.svg", slow_package(true));
    write(dir.path() / "quick.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="9"
        height="9"><rect width="5" height="5"/></svg>)svg");
    EventQueue events;
    SvgPackageSource source(dir.path(), events, 1, kShortDeadline);
    std::vector<LoadResult> got;
    auto load = [&](const char* name) {
        source.start(name, [&](LoadResult r) { got.push_back(std::move(r)); }, {});
    };
    load("slow");
    load("quick");
    source.wait_idle();
    events.run_pending();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[0].ok()) << got[0].error;
    EXPECT_TRUE(got[1].ok()) << got[1].error;
    const Node& shown = *got[0].root->children().front();
    const Node& item = *got[0].root->find("slow")->children().front();
    ASSERT_TRUE(shown.drawing() && item.drawing());
    EXPECT_EQ(shown.drawing()->raster(1, 1)->width, 5) << "the first frame's art is drawn";
    EXPECT_TRUE(item.drawing()->given_up());
    EXPECT_EQ(item.drawing()->raster(1, 1)->width, 0) << "never drawn on the event thread";
    EXPECT_EQ(item.drawing()->raster_soon(1, 1, [] {})->width, 0);

    load("slow");
    source.wait_idle();
    events.run_pending();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].error, kTookLonger + " when last tried");
}

// Art a load left for later is drawn by the workers only, even while the job drawing it is stuck
// on other art: a frame wearing it gets nothing at once and asks them for it, and a picture waits
// for them within their deadline, with what a free worker draws (the hat) and without what never
// ends (the slow art), once its job is given up.
TEST(SourceDeadline, ArtLeftForTheWorkersIsNeverDrawnOnTheEventThread) {
    TempDir dir;
    std::string package = slow_package(true);
    // After the slow art, so that the job drawing the rest would reach it only once that is done.
    package.insert(package.rfind("</svg>"), R"svg(<g inkscape:label="hat" display="none">
        <rect x="100" y="20" width="30" height="30"/></g>)svg");
    write(dir.path() / "slow.svg", package);
    EventQueue events;
    SvgPackageSource source(dir.path(), events, 2, kShortDeadline);
    const std::optional<LoadResult> got = load_and_deliver(source, events, "slow");
    ASSERT_TRUE(got->ok()) << got->error;
    const Drawing& flood = *got->root->find("slow")->children().front()->drawing();
    const Drawing& hat = *got->root->find("hat")->children().front()->drawing();
    int ready = 0;
    EXPECT_EQ(hat.raster_soon(1, 1, [&] { ++ready; })->width, 0) << "drawn on the event thread";
    EXPECT_EQ(hat.raster(1, 1)->width, 30) << "a picture waits for a worker to draw it";
    EXPECT_EQ(flood.raster(1, 1)->width, 0);
    source.wait_idle();
    events.run_pending();
    EXPECT_TRUE(flood.given_up());
    EXPECT_EQ(ready, 1) << "the frame that asked for the hat is due again";
}

// At launch the art a load leaves for later waits until the window's first frame is shown: held,
// none of it is drawn, even past the event thread's next turns, and once released all of it is.
TEST(SourceRest, ArtLeftForLaterWaitsWhileHeldAndIsDrawnOnceReleased) {
    TempDir dir;
    write(dir.path() / "doll.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg"
        xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="20" height="20">
        <rect width="5" height="5"/>
        <g inkscape:label="hat" display="none"><rect x="10" width="3" height="3"/></g></svg>)svg");
    EventQueue events;
    SvgPackageSource source(dir.path(), events, 2);
    source.hold_rest();
    const std::optional<LoadResult> got = load_and_deliver(source, events, "doll");
    ASSERT_TRUE(got->ok()) << got->error;
    const Drawing& hat = *got->root->find("hat")->children().front()->drawing();
    const size_t undrawn = hat.kept_bytes();  // its parsed art, no raster yet
    // Time enough for a worker to draw it, were it let go.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    events.run_pending();
    EXPECT_EQ(hat.kept_bytes(), undrawn) << "drawn while held";
    source.release_rest();
    source.wait_idle();
    events.run_pending();
    EXPECT_GT(hat.kept_bytes(), undrawn) << "not drawn once released";
    EXPECT_EQ(hat.raster_soon(1, 1, [] {})->width, 3);
}

// The pixel budget of a load counts every run before any is drawn, so art a first frame does not
// draw is refused as surely as art it draws.
TEST(SourceBudget, RastersOverTheLoadsBudgetAreRefusedShownOrNot) {
    TempDir dir;
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        // 6000 by 6000 pixels at scale 1: more than the 2^25 of one load.
        write(dir.path() / "large.svg", std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg"
                  xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="6000"
                  height="6000"><rect width="5" height="5"/><rect inkscape:label="sky"
                  width="6000" height="6000" fill="#8cf")svg") +
                                            (hidden ? " display=\"none\"" : "") + "/></svg>");
        EventQueue events;
        SvgPackageSource source(dir.path(), events, 1);
        LoadResult got;
        source.start("large", [&](LoadResult r) { got = std::move(r); }, {});
        source.wait_idle();
        events.run_pending();
        EXPECT_EQ(got.error, "too costly to draw: its rasters pass the budget of one load");
        EXPECT_EQ(source.load_now("large").error, got.error);
    }
}

}  // namespace
}  // namespace platform
