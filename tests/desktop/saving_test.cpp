// Saving pictures: names that clash with nothing, and writes that never leave a broken or
// half-written file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/event_queue.h"
#include "platform/sdl/files.h"
#include "platform/sdl/safe_write.h"

namespace {

namespace fs = std::filesystem;
using platform::sdl::free_name;
using platform::sdl::numbered_name;
using platform::sdl::write_new;
using platform::sdl::write_replacing;

class Saving : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("dollhouse-saving-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    // Every file name in the folder, so a leftover temporary shows up.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    const std::vector<uint8_t> jpeg_{0xff, 0xd8, 'p', 'i', 'c', 0xff, 0xd9};
    const std::string jpeg_text_{"\xff\xd8pic\xff\xd9"};
};

TEST_F(Saving, NumberedNames) {
    EXPECT_EQ(numbered_name("ph.jpg", 1), "ph.jpg");
    EXPECT_EQ(numbered_name("ph.jpg", 2), "ph (2).jpg");
    EXPECT_EQ(numbered_name("ph.jpg", 12), "ph (12).jpg");
    EXPECT_EQ(numbered_name("picture", 3), "picture (3)");
}

// What the save dialog suggests: the first numbered name nothing holds, whatever holds it.
TEST_F(Saving, DialogSuggestsTheFirstFreeName) {
    EXPECT_EQ(free_name(dir_, "ph.jpg"), "ph.jpg");
    EXPECT_EQ(free_name(dir_ / "gone", "ph.jpg"), "ph.jpg");
    put(dir_ / "ph (2).jpg", "later");
    EXPECT_EQ(free_name(dir_, "ph.jpg"), "ph.jpg");  // a gap is taken first, as saving does
    put(dir_ / "ph.jpg", "first");
    fs::create_directory(dir_ / "ph (3).jpg");
    fs::create_symlink(dir_ / "nowhere", dir_ / "ph (4).jpg");
    EXPECT_EQ(free_name(dir_, "ph.jpg"), "ph (5).jpg");
    EXPECT_EQ(free_name(dir_, "picture"), "picture");
}

TEST_F(Saving, NewFileTakesTheFirstFreeNameAndKeepsOthers) {
    put(dir_ / "ph.jpg", "older");
    put(dir_ / "ph (3).jpg", "oldest");

    auto first = write_new(dir_, "ph.jpg", jpeg_);
    auto second = write_new(dir_, "ph.jpg", jpeg_);
    ASSERT_TRUE(first.ok()) << first.error;
    ASSERT_TRUE(second.ok()) << second.error;
    EXPECT_EQ(first.path, dir_ / "ph (2).jpg");
    EXPECT_EQ(second.path, dir_ / "ph (4).jpg");
    EXPECT_EQ(read(first.path), jpeg_text_);
    EXPECT_EQ(read(dir_ / "ph.jpg"), "older");
    EXPECT_EQ(read(dir_ / "ph (3).jpg"), "oldest");
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"ph (2).jpg", "ph (3).jpg", "ph (4).jpg", "ph.jpg"}));
}

TEST_F(Saving, ReplacingWritesTheWholeFile) {
    put(dir_ / "ph.jpg", "a much longer older picture");
    auto saved = write_replacing(dir_ / "ph.jpg", jpeg_);
    ASSERT_TRUE(saved.ok()) << saved.error;
    EXPECT_EQ(read(dir_ / "ph.jpg"), jpeg_text_);
    EXPECT_EQ(listing(), std::vector<std::string>{"ph.jpg"});
}

TEST_F(Saving, FailingTargetLeavesNothingBehind) {
    // A folder that is gone, and a target that is a folder: an error, and no file appears.
    auto missing = write_replacing(dir_ / "gone" / "ph.jpg", jpeg_);
    auto gone_folder = write_new(dir_ / "gone", "ph.jpg", jpeg_);
    fs::create_directory(dir_ / "ph.jpg");
    auto onto_folder = write_replacing(dir_ / "ph.jpg", jpeg_);

    for (const auto* result : {&missing, &gone_folder, &onto_folder}) {
        EXPECT_FALSE(result->ok());
        EXPECT_TRUE(result->path.empty());
    }
    EXPECT_NE(onto_folder.error.find("ph.jpg"), std::string::npos) << onto_folder.error;
    EXPECT_EQ(listing(), std::vector<std::string>{"ph.jpg"});
    EXPECT_TRUE(fs::is_directory(dir_ / "ph.jpg"));
}

TEST_F(Saving, WriteThatRunsOutOfRoomKeepsTheOldPicture) {
    put(dir_ / "ph.jpg", "old picture");
    // A file size limit makes the write itself fail, even for root, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    auto replaced = write_replacing(dir_ / "ph.jpg", jpeg_);
    auto added = write_new(dir_, "ph.jpg", jpeg_);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(replaced.ok());
    EXPECT_FALSE(added.ok());
    EXPECT_EQ(read(dir_ / "ph.jpg"), "old picture");
    EXPECT_EQ(listing(), std::vector<std::string>{"ph.jpg"});
}

}  // namespace

namespace {

// The storage permission is always granted on the desktop; should the game ask anyway, the answer
// still comes later, on the event thread, to a handle the platform keeps alive until then.
TEST(DesktopPermission, GrantedAndAnsweredLaterToAHandleKeptAlive) {
    platform::EventQueue events;
    platform::sdl::DesktopFiles files(events);
    EXPECT_EQ(files.permission_status(), platform::Permission::Granted);

    std::vector<platform::Permission> answers;
    auto handle = files.create_handle();
    handle->on_permission_result([&](platform::Permission p) { answers.push_back(p); });
    handle->request_permission();
    EXPECT_TRUE(answers.empty());
    handle.reset();  // the game may replace its handle before the answer comes
    events.run_pending();
    EXPECT_EQ(answers, std::vector<platform::Permission>{platform::Permission::Granted});
}

}  // namespace
