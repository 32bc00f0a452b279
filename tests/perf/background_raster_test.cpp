// After a zoom, frames show the rasters already made while the crisp ones are made on the
// workers; the crisp ones are the same pixels a wait would have given, and pictures never wait
// for them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/event_queue.h"
#include "platform/render/renderer.h"
#include "platform/svg/parse.h"
#include "platform/svg/rsvg_art.h"
#include "platform/svg/svg_package_source.h"

namespace {

using platform::Node;
using platform::Raster;

constexpr const char* kPackage = R"svg(<svg xmlns="http://www.w3.org/2000/svg"
    xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="200" height="100">
  <defs><radialGradient id="g"><stop offset="0" stop-color="#fc0"/>
    <stop offset="1" stop-color="#603"/></radialGradient></defs>
  <g inkscape:label="body" transform="translate(20 10)">
    <circle cx="30" cy="30" r="25" fill="url(#g)" stroke="#000"/></g></svg>)svg";

// Background work held until the test runs it, on the test's thread.
struct HeldBackground final : platform::svg::Background {
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
    bool run(std::function<void()> work, std::function<void()> done) override {
        jobs.emplace_back(std::move(work), std::move(done));
        return true;
    }
    void start_now() override {}
    std::chrono::milliseconds deadline() const override { return {}; }
    void finish_all() {
        auto held = std::move(jobs);
        for (auto& [work, done] : held) {
            work();
            done();
        }
    }
};

const platform::Drawing* find_drawing(const Node& node) {
    if (node.drawing()) return node.drawing().get();
    for (const auto& child : node.children()) {
        if (const auto* found = find_drawing(*child)) return found;
    }
    return nullptr;
}

const platform::Drawing& first_drawing(const Node& node) {
    const auto* found = find_drawing(node);
    if (!found) throw std::logic_error("the package draws nothing");
    return *found;
}

platform::LoadResult load(const std::shared_ptr<platform::svg::Background>& background = {}) {
    auto result = platform::parse_package(kPackage, "test", background);
    EXPECT_TRUE(result.ok()) << result.error;
    platform::rasterise_package(*result.root, 1, 1);
    return result;
}

TEST(BackgroundRaster, StandsInWithTheRasterItHasThenGivesTheCrispOne) {
    auto background = std::make_shared<HeldBackground>();
    auto package = load(background);
    const auto& drawing = first_drawing(*package.root);
    int ready = 0;
    const std::function<void()> count = [&] { ++ready; };

    auto shown = drawing.raster_soon(3, 3, count);
    EXPECT_EQ(shown->scale_x, 1);  // the load's raster, for the renderer to scale
    EXPECT_EQ(drawing.raster_soon(3, 3, count), shown);
    ASSERT_EQ(background->jobs.size(), 1u) << "asked once, made once";
    EXPECT_EQ(ready, 0);

    background->finish_all();
    EXPECT_EQ(ready, 1);
    auto crisp = drawing.raster_soon(3, 3, count);
    EXPECT_EQ(crisp->scale_x, 3);
    EXPECT_TRUE(background->jobs.empty());
    // The same pixels as a package that made them at once.
    auto waited = first_drawing(*load().root).raster(3, 3);
    EXPECT_EQ(crisp->pixels, waited->pixels);
    EXPECT_EQ(std::pair(crisp->x0, crisp->y0), std::pair(waited->x0, waited->y0));
}

// A crisp raster being drawn holds its art's lock, possibly for ever (a drawing librsvg never
// finishes is given up, not stopped): a frame must still get what is cached or stands in.
TEST(BackgroundRaster, AFrameNeverWaitsForARasterBeingDrawn) {
    auto background = std::make_shared<HeldBackground>();
    auto package = load(background);
    const auto& drawing =
        dynamic_cast<const platform::svg::RsvgDrawing&>(first_drawing(*package.root));
    const std::function<void()> nothing = [] {};
    std::lock_guard drawing_elsewhere(drawing.art().mutex());
    EXPECT_EQ(drawing.raster_soon(1, 1, nothing)->scale_x, 1);
    EXPECT_EQ(drawing.raster_soon(3, 3, nothing)->scale_x, 1);  // stands in; asked for
    EXPECT_EQ(drawing.raster_soon(3, 3, nothing)->scale_x, 1);  // already asked for
    EXPECT_EQ(drawing.bounds().width, drawing.raster(1, 1)->width);
    EXPECT_EQ(background->jobs.size(), 1u);
}

TEST(BackgroundRaster, ScalesAskedForAndThenPassedAreNotMade) {
    auto background = std::make_shared<HeldBackground>();
    auto package = load(background);
    const auto& drawing = first_drawing(*package.root);
    for (double scale : {1.5, 2.0, 2.5}) drawing.raster_soon(scale, scale, [] {});  // a resize
    background->finish_all();
    EXPECT_EQ(drawing.raster_soon(2.5, 2.5, [] {})->scale_x, 2.5);
    EXPECT_TRUE(background->jobs.empty());
    EXPECT_NE(drawing.raster_soon(2.0, 2.0, [] {})->scale_x, 2.0) << "made though passed";
    EXPECT_EQ(background->jobs.size(), 1u) << "asked for again";
}

TEST(BackgroundRaster, WithoutWorkersTheRasterIsMadeAtOnce) {
    auto background = std::make_shared<HeldBackground>();
    auto package = load(background);
    background.reset();  // the workers have stopped
    auto raster = first_drawing(*package.root).raster_soon(2, 2, [] {});
    EXPECT_EQ(raster->scale_x, 2);
}

TEST(BackgroundRaster, FrameIsDueAgainWhenTheCrispArtIsReadyAndPicturesNeverWait) {
    auto background = std::make_shared<HeldBackground>();
    auto package = load(background);
    platform::Stage stage(200, 100);
    stage.set_root(package.root);
    platform::Renderer renderer(stage);
    platform::Bitmap frame(200, 100);
    renderer.redraw(frame, 1.0, platform::kOpaqueWhite);

    package.root->find("body")->set_scale(2, 2);
    EXPECT_FALSE(renderer.redraw(frame, 1.0, platform::kOpaqueWhite).empty());
    stage.mark_drawn();
    ASSERT_EQ(background->jobs.size(), 1u);

    // A picture taken meanwhile is drawn from crisp art straight away.
    platform::Bitmap picture(200, 100), expected(200, 100);
    renderer.compose(picture, 1.0, platform::kOpaqueWhite);
    background->finish_all();
    EXPECT_TRUE(stage.dirty());
    renderer.redraw(frame, 1.0, platform::kOpaqueWhite);
    renderer.compose(expected, 1.0, platform::kOpaqueWhite);
    EXPECT_EQ(frame.pixels, expected.pixels);
    EXPECT_EQ(picture.pixels, expected.pixels);
}

// A doll with a hat in the wardrobe, not worn: a load draws the body for the first frame and
// leaves the hat for later.
constexpr const char* kWardrobe = R"svg(<svg xmlns="http://www.w3.org/2000/svg"
    xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="200" height="100">
  <g inkscape:label="body"><rect x="10" y="10" width="40" height="40" fill="#00f"/></g>
  <g inkscape:label="hat" display="none"><rect x="100" y="20" width="30" height="30"
    fill="#f00"/></g></svg>)svg";

// Worn before the rest of the load is drawn, the hat is drawn by a worker only, as its art might
// never finish, whether or not one is drawing it already: the frame does not wait and shows
// nothing of it, and the hat comes in the frame after the worker's, which the stage is marked
// dirty for.
TEST(BackgroundRaster, ArtLeftForLaterIsDrawnByTheWorkersOnly) {
    for (const bool worker_drawing_it : {false, true}) {
        SCOPED_TRACE(worker_drawing_it ? "a worker is drawing the hat" : "nobody draws the hat");
        auto background = std::make_shared<HeldBackground>();
        auto package = platform::parse_package(kWardrobe, "test", background);
        ASSERT_TRUE(package.ok()) << package.error;
        platform::RestOfPackage rest;
        ASSERT_TRUE(platform::rasterise_first_frame(*package.root, 1, rest));
        Node* hat = package.root->find("hat");
        ASSERT_EQ(rest.drawings.size(), 1u);
        EXPECT_EQ(rest.drawings[0].get(), find_drawing(*hat)) << "only the hat is left";

        platform::Stage stage(200, 100);
        stage.set_root(package.root);
        platform::Renderer renderer(stage);
        platform::Bitmap frame(200, 100);
        renderer.redraw(frame, 1.0, platform::kOpaqueWhite);
        constexpr uint32_t kRed = 0xffff0000;
        hat->set_visible(true);  // worn
        {
            const auto& art =
                dynamic_cast<const platform::svg::RsvgDrawing&>(*rest.drawings[0]).art();
            // A worker of its own holds the hat's art while the frame is drawn.
            std::promise<void> holding, done;
            std::thread worker;
            if (worker_drawing_it) {
                worker = std::thread([&] {
                    std::lock_guard drawing(art.mutex());
                    holding.set_value();
                    done.get_future().wait();
                });
                holding.get_future().wait();
            }
            renderer.redraw(frame, 1.0, platform::kOpaqueWhite);
            stage.mark_drawn();
            EXPECT_NE(frame.at(115, 35), kRed) << "drawn on the event thread";
            if (worker_drawing_it) {
                done.set_value();
                worker.join();
            }
        }
        ASSERT_EQ(background->jobs.size(), 1u);
        background->finish_all();
        EXPECT_TRUE(stage.dirty());
        renderer.redraw(frame, 1.0, platform::kOpaqueWhite);
        EXPECT_EQ(frame.at(115, 35), kRed);
    }
}

// The test package read by a package source with two workers, from a folder of its own.
class PackageSourceRasters : public ::testing::Test {
  protected:
    void SetUp() override {
        // A folder of this run's own, gone with the test.
        std::string name = (std::filesystem::temp_directory_path() / "background-raster-XXXXXX");
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name;
        std::ofstream(dir / "doll.svg") << kPackage;
        source = std::make_unique<platform::SvgPackageSource>(dir, events, 2);
        package = source->load_now("doll");
        ASSERT_TRUE(package.ok()) << package.error;
    }
    void TearDown() override {
        source.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    const platform::Drawing& drawing() const { return first_drawing(*package.root); }

    std::filesystem::path dir;
    platform::EventQueue events;
    std::unique_ptr<platform::SvgPackageSource> source;
    platform::LoadResult package;
    int ready = 0;
};

TEST_F(PackageSourceRasters, WorkersMakeThemAndStopSafely) {
    const auto& drawing = this->drawing();
    EXPECT_EQ(drawing.raster_soon(2, 2, [&] { ++ready; })->scale_x, 1);
    source->wait_idle();  // background work counts as busy
    events.run_pending();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(drawing.raster_soon(2, 2, [] {})->scale_x, 2);

    // Asked for while the source goes away: made in time or not at all, never after.
    drawing.raster_soon(3, 3, [&] { ++ready; });
    source.reset();
    events.run_pending();
    EXPECT_EQ(drawing.raster_soon(4, 4, [] {})->scale_x, 4);
}

// A window of scale 2 has loads rasterised at its scale, and only at it: a new screen's first
// frame needs no stand-in and no second frame to sharpen.
TEST_F(PackageSourceRasters, LoadsAtTheScaleSet) {
    source->set_raster_scale(2);
    const platform::LoadResult loaded = source->load_now("doll");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_EQ(first_drawing(*loaded.root).raster_soon(2, 2, [] {})->scale_x, 2);
    // Only at that scale: no scale-1 raster is made first that no frame shows.
    EXPECT_EQ(first_drawing(*loaded.root).raster_soon(1, 1, [] {})->scale_x, 2);
}

// The launch doll is read before the window knows its scale: held, a load waits for it and
// rasterises at it, or goes on at the scale it has once kScaleWait passes without one.
TEST_F(PackageSourceRasters, HeldLoadsWaitForTheWindowsScale) {
    for (const bool scale_said : {false, true}) {
        SCOPED_TRACE(scale_said ? "the window says its scale" : "no window");
        source->hold_rasters_until_scale();
        platform::LoadResult got;
        source->start("doll", [&](platform::LoadResult r) { got = std::move(r); }, {});
        if (scale_said) source->set_raster_scale(2);
        source->wait_idle();
        events.run_pending();
        ASSERT_TRUE(got.ok()) << got.error;
        EXPECT_EQ(first_drawing(*got.root).raster_soon(1, 1, [] {})->scale_x, scale_said ? 2 : 1);
    }
}

// The frame that asks for crisp art is still being drawn on the event thread; the workers start
// on it only at the event thread's next turn, so they do not compete with that frame.
TEST_F(PackageSourceRasters, StartsTheWorkOnceTheFrameIsDone) {
    const auto& drawing = this->drawing();
    drawing.raster_soon(2, 2, [&] { ++ready; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time enough to start wrongly
    EXPECT_EQ(drawing.raster_soon(2, 2, [] {})->scale_x, 1) << "made during the frame";

    events.run_pending();  // the next turn
    source->wait_idle();
    events.run_pending();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(drawing.raster_soon(2, 2, [] {})->scale_x, 2);
}

}  // namespace
