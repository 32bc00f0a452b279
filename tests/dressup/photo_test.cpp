// The photo view and the picture save: what the view hides and shifts, what goes into the
// picture, and the storage-permission flows, including answers that arrive after a doll switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dressup/screen_fixture.h"

namespace dressup::testing {
namespace {

using platform::Permission;

// Checked one by one in both directions: hidden in the photo view, shown again after it. The photo
// view's own two buttons are left out because they follow the opposite rule.
const std::vector<std::string> kEditButtons = {
    "btns/hair_1",  "btns/hair_2",  "btns/eye_1", "btns/eye_2",   "btns/lips", "btns/dress_1",
    "btns/dress_2", "btns/dress_3", "btns/shoes", "btns/socks",   "btns/accs", "btns/skins",
    "btns/backs",   "btns/minus",   "btns/plus",  "btns/shuffle", "btns/ok",   "btns/del"};

// The fake pictures, also noting whether the photo-view buttons were visible while drawing.
class WatchedPictures final : public platform::PictureService {
  public:
    // The hook runs before the inner fake draws, so it sees the scene in the state the picture is
    // taken from. Size and fill hold the latest call's values only.
    platform::Bitmap draw_stage(int width, int height, uint32_t fill) override {
        if (on_draw) on_draw();
        size = {width, height};
        this->fill = fill;
        return inner.draw_stage(width, height, fill);
    }
    std::vector<uint8_t> encode_jpeg(const platform::Bitmap& bitmap, int quality) override {
        // An empty result stands for a failed encode, and the inner fake is not called at all.
        if (fail_encode) return {};
        return inner.encode_jpeg(bitmap, quality);
    }
    bool fail_encode = false;
    FakePictures inner;
    std::function<void()> on_draw;
    std::pair<int, int> size{0, 0};
    uint32_t fill = 0;
};

// A missing file leaves the stream failed and yields an empty vector, so the caller's size check
// catches it.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PhotoTest : public ScreenTest {
  protected:
    // Does what make_screen does, but hands the screen `watched` so that its drawing passes
    // through `pictures`. The old screen goes before its scene because it works on nodes below
    // root.
    void make(int profile) {
        screen.reset();
        if (root) root->parent()->remove_child(*root);
        root = contract_scene(profile);
        fake.stage.root().find("screenHolder")->add_child(root);
        screen = std::make_unique<DressUpScreen>(*root, *profile_by_number(profile), watched);
        pictures.on_draw = [this] {
            buttons_seen_while_drawing = visible("btns/for_back") || visible("btns/photo");
        };
    }
    bool in_photo_view() { return visible("btns/for_back") && visible("btns/photo"); }

    WatchedPictures pictures;
    // The fake's own services with only the picture service exchanged. `pictures` is declared
    // first so that it exists when this is built.
    platform::Platform watched{fake.stage,   fake.events,    fake.packages, fake.sound,
                               fake.adverts, fake.lifecycle, fake.os,       fake.random,
                               fake.files,   pictures,       fake.log};
    // Starts as true, the failing value, so a save that never draws anything cannot pass the
    // check.
    bool buttons_seen_while_drawing = true;
};

// Three round trips show that the shift is relative and leaves no drift: 123.25 becomes 333.25,
// 210 to the right, and comes back to 123.25 each time.
TEST_F(PhotoTest, PhotoViewHidesTheEditControlsAndShiftsTheDollRelatively) {
    make(3);
    ASSERT_TRUE(tap({"btns/socks"}));
    ASSERT_TRUE(tap({"btns/plus", "btns/plus", "btns/plus"}));
    node("body").set_x(123.25);
    for (int trip = 0; trip < 3; ++trip) {
        ASSERT_TRUE(tap({"btns/ok"}));
        EXPECT_TRUE(in_photo_view());
        EXPECT_FALSE(visible("brder"));
        for (const auto& b : kEditButtons) EXPECT_FALSE(visible(b)) << b;
        EXPECT_DOUBLE_EQ(node("body").x(), 333.25);
        // The group has to stay visible, since the two photo-view buttons are its children.
        EXPECT_TRUE(visible("btns"));
        EXPECT_TRUE(visible("_on"));
        // The swatch itself is not hidden here, its parent is, and that alone must keep the tap
        // from a handler.
        EXPECT_FALSE(platform::deliver_tap(node("brder/c_1")));

        ASSERT_TRUE(tap({"btns/for_back"}));
        EXPECT_FALSE(visible("btns/for_back"));
        EXPECT_FALSE(visible("btns/photo"));
        EXPECT_TRUE(visible("brder"));
        for (const auto& b : kEditButtons) EXPECT_TRUE(visible(b)) << b;
        EXPECT_DOUBLE_EQ(node("body").x(), 123.25);
        // The palette groups kept their own visibility: Socks is still the open category.
        EXPECT_TRUE(visible("brder/socks_1"));
        EXPECT_FALSE(visible("brder/hair01"));
    }
    // The three plus taps made before the first trip still count, so the photo view leaves the
    // zoom alone.
    EXPECT_NEAR(node("body").scale_x(), 1.3, 1e-9);
}

// A sequence of steps and the pictures (by the number the fake encoder gave them) that end up
// saved, each through its own handle.
struct FlowCase {
    const char* name;
    Permission status;  // the app's permission before the first save
    bool requests_throw;
    std::vector<std::string>
        steps;  // "save", "granted", "denied", "switch" (the screen is discarded)
    // A refused picture still uses up its number: with save, denied, save, granted the first tap
    // encodes picture 1, which is dropped, and the second encodes picture 2, so {2} is expected.
    std::vector<int> saved;
    // Each save made without permission asks for itself, so two saves waiting together count 2
    // even though one answer settles both.
    int requests;
};
void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.name;
}

const FlowCase kFlows[] = {
    {"GrantedAtOnce", Permission::Granted, false, {"save", "save"}, {1, 2}, 0},
    {"AskedThenGrantedThenDirect",
     Permission::Unknown,
     false,
     {"save", "granted", "save"},
     {1, 2},
     1},
    {"RefusedSavesNothingAndAsksAgain",
     Permission::Unknown,
     false,
     {"save", "denied", "save", "granted"},
     {2},
     2},
    {"TwoWaitingAtOnce", Permission::Unknown, false, {"save", "save", "granted"}, {1, 2}, 2},
    {"RequestErrorIgnored", Permission::Denied, true, {"save", "granted"}, {1}, 1},
    {"AnswerAfterDollSwitch", Permission::Unknown, false, {"save", "switch", "granted"}, {1}, 1},
};

// PhotoTest already derives from gtest's Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PermissionFlow : public PhotoTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(PermissionFlow, SavesThePicturesOfTheTaps) {
    const FlowCase& c = GetParam();
    fake.files.set_status(c.status);
    fake.files.fail_requests(c.requests_throw);
    make(1);
    ASSERT_TRUE(tap({"btns/ok"}));
    for (const std::string& step : c.steps) {
        if (step == "save") {
            // Set back before each tap, or the false left by an earlier save would hide a later
            // one that drew nothing.
            buttons_seen_while_drawing = true;
            ASSERT_TRUE(tap({"btns/photo"}));
            EXPECT_FALSE(buttons_seen_while_drawing);
            // The buttons are back as soon as the tap returns, even while the permission question
            // is still open.
            EXPECT_TRUE(in_photo_view());
            EXPECT_EQ(pictures.size, (std::pair{900, 600}));
            EXPECT_EQ(pictures.fill, platform::kOpaqueWhite);
            EXPECT_EQ(pictures.inner.quality, 100);
        } else if (step == "switch") {
            // After this step root is null, so only answers may follow it in a flow; another save
            // would look up its button through the null root.
            screen.reset();  // the doll's screen and its scene are gone before the answer
            root->parent()->remove_child(*root);
            root.reset();
        } else {
            // Any step word not matched above ends here, and all but "granted" answer as a
            // refusal.
            fake.files.answer(step == "granted" ? Permission::Granted : Permission::Denied);
        }
    }
    int requests = 0, saves = 0;
    for (const auto& e : fake.log.entries()) {
        requests += e == "permission-request";
        if (e.starts_with("save:")) {
            EXPECT_EQ(e, "save:ph.jpg");
            ++saves;
        }
    }
    EXPECT_EQ(requests, c.requests);
    // Every save asked for "ph.jpg"; the saver numbers them in the order they came.
    std::vector<int> saved;
    // Files are counted from 1 by saves made, not by pictures drawn. The fake's JPEG is five bytes
    // long with the picture's number in the third, so in the refused flow file 1 holds 2.
    for (int n = 1; n <= saves; ++n) {
        const auto bytes = read_bytes(fake.saved.path() / platform::numbered_name("ph.jpg", n));
        ASSERT_EQ(bytes.size(), 5u);
        saved.push_back(bytes[2]);
    }
    EXPECT_EQ(saved, c.saved);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Saves, PermissionFlow, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

// Changing the status is not an answer, so the first save stays waiting. The log is cleared in
// between, and the second tap must show one read, no request and one save.
TEST_F(PhotoTest, EachSaveReadsThePermissionAfresh) {
    make(1);
    ASSERT_TRUE(tap({"btns/ok"}));
    fake.files.set_status(Permission::Denied);
    ASSERT_TRUE(tap({"btns/photo"}));
    fake.files.set_status(Permission::Granted);  // granted in the system settings meanwhile
    fake.log.clear();
    ASSERT_TRUE(tap({"btns/photo"}));
    EXPECT_EQ(fake.log.text(), "permission-read save:ph.jpg");
}

// Permission is granted here, so the failed encode is the only thing that can stop the save. No
// file handle may be made, and the photo-view buttons must still come back.
TEST_F(PhotoTest, FailedEncodeSavesNoEmptyFile) {
    fake.files.set_status(Permission::Granted);
    make(1);
    ASSERT_TRUE(tap({"btns/ok"}));
    pictures.fail_encode = true;
    ASSERT_TRUE(tap({"btns/photo"}));
    EXPECT_EQ(fake.files.handles_made(), 0);
    EXPECT_TRUE(in_photo_view());
}

}  // namespace
}  // namespace dressup::testing
