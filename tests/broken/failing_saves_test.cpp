// Saves that fail, in the real game: the photo button's save cannot write its file (the folder is
// not writable, the disk is full) or its permission request raises. Each time no broken or
// partial file is left, the picture saved before is untouched, the screen stays in the photo view
// with its two buttons shown, and the next save works. Both the headless saver and the desktop's
// writer (no display here, so it writes straight into the pictures folder) are covered.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sdl/files.h"
#include "tools/script/game.h"

namespace {

namespace fs = std::filesystem;
using platform::Permission;

// The one folder saves go to: the headless saver's out folder and the desktop's home, which
// GLib reads once per process (so main() sets it before anything asks).
fs::path save_folder() {
    return fs::temp_directory_path() / ("dollhouse-failing-saves-" + std::to_string(getpid()));
}

// A saver whose permission requests raise after they have been made, as a phone's request may;
// the permission is never granted up front, so every save asks.
class RaisingSaver final : public platform::FileSaver {
  public:
    explicit RaisingSaver(platform::FileSaver& inner) : inner_(inner) {}
    std::shared_ptr<platform::FileSaveHandle> create_handle() override {
        return std::make_shared<Handle>(inner_.create_handle());
    }
    Permission permission_status() override { return Permission::Unknown; }

  private:
    struct Handle final : platform::FileSaveHandle {
        explicit Handle(std::shared_ptr<platform::FileSaveHandle> h) : inner(std::move(h)) {}
        void on_permission_result(std::function<void(Permission)> f) override {
            inner->on_permission_result(std::move(f));
        }
        void request_permission() override {
            inner->request_permission();
            throw std::runtime_error("the permission request failed");
        }
        void save(std::vector<uint8_t> bytes, const std::string& name) override {
            inner->save(std::move(bytes), name);
        }
        std::shared_ptr<platform::FileSaveHandle> inner;
    };
    platform::FileSaver& inner_;
};

enum class Writer { Headless, Desktop };
enum class Failure { FolderNotWritable, DiskFull, RequestRaises };

struct Case {
    const char* name;
    Writer writer;
    Failure failure;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// While alive, writing into the save folder fails the way the case says.
class BrokenWrites {
  public:
    BrokenWrites(Failure failure, const fs::path& folder) : failure_(failure), folder_(folder) {
        if (failure_ == Failure::FolderNotWritable) {
            // Root writes anywhere; checked as an ordinary user (fsuid is this thread's alone,
            // and the save runs on this thread) it cannot write into a read-only folder.
            fs::permissions(
                folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
            old_fsuid_ = setfsuid(65534);
        } else if (failure_ == Failure::DiskFull) {
            // A file size limit fails the write part way, like a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &old_limit_);
            rlimit tiny = old_limit_;
            tiny.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &tiny);
        }
    }
    ~BrokenWrites() {
        if (failure_ == Failure::FolderNotWritable) {
            setfsuid(old_fsuid_);
            fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
        } else if (failure_ == Failure::DiskFull) {
            setrlimit(RLIMIT_FSIZE, &old_limit_);
        }
    }

  private:
    Failure failure_;
    fs::path folder_;
    int old_fsuid_ = 0;
    rlimit old_limit_{};
};

class FailingSave : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        folder_ = save_folder();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ASSERT_EQ(platform::sdl::pictures_folder(), folder_);

        script::Options options;
        options.content = DOLLHOUSE_BUILT_CONTENT;
        options.out = folder_;
        game_ = std::make_unique<script::Game>(options, nullptr);  // problems go to stderr
        platform::FileSaver* writer = &game_->files;
        if (GetParam().writer == Writer::Desktop) {
            desktop_ = std::make_unique<platform::sdl::DesktopFiles>(game_->events);
            writer = desktop_.get();
        }
        raising_ = std::make_unique<RaisingSaver>(*writer);
        game_->saver = GetParam().failure == Failure::RequestRaises ? raising_.get() : writer;
        ASSERT_EQ(game_->start(), "");
        game_->settle();
        ASSERT_NE(game_->screen_root(), nullptr);
        game_->files.set_status(Permission::Granted);
        tap("btns/ok");
    }
    void TearDown() override {
        game_.reset();
        fs::remove_all(folder_);
    }

    void tap(const std::string& path) { platform::deliver_tap(game_->node(path)); }
    // The photo button's save, with the answer a granted request gets.
    void save() {
        tap("btns/photo");
        game_->files.answer(Permission::Granted);
        game_->settle();
    }
    bool visible(const std::string& path) { return game_->node(path).visible(); }
    // Every file in the folder with its bytes, so a leftover temporary or a changed picture shows.
    std::map<std::string, std::string> folder() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder_)) {
            if (!e.is_regular_file()) continue;  // GTK may make its folders in the home
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    }
    static std::vector<std::string> names(const std::map<std::string, std::string>& files) {
        std::vector<std::string> out;
        for (const auto& [name, bytes] : files) out.push_back(name);
        return out;
    }

    fs::path folder_;
    std::unique_ptr<script::Game> game_;
    std::unique_ptr<platform::sdl::DesktopFiles> desktop_;
    std::unique_ptr<RaisingSaver> raising_;
};

TEST_P(FailingSave, LeavesNoBrokenFileAndTheNextSaveWorks) {
    const Failure failure = GetParam().failure;
    save();
    const auto before = folder();
    ASSERT_EQ(names(before), std::vector<std::string>{"ph.jpg"});
    ASSERT_GT(before.at("ph.jpg").size(), 1000u) << "a whole picture, larger than the limit";

    ::testing::internal::CaptureStderr();
    {
        BrokenWrites broken(failure, folder_);
        save();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    // A raised request is ignored: the granted answer that still comes saves the picture.
    const size_t kept = failure == Failure::RequestRaises ? 1 : 0;
    const auto failed = folder();
    EXPECT_EQ(failed.size(), before.size() + kept) << ::testing::PrintToString(names(failed));
    EXPECT_TRUE(failed.at("ph.jpg") == before.at("ph.jpg")) << "the earlier picture changed";
    // A failed write says so, naming the folder; an ignored request says nothing.
    EXPECT_EQ(said.find(folder_.string()) != std::string::npos, kept == 0) << said;
    EXPECT_TRUE(visible("btns/photo"));
    EXPECT_TRUE(visible("btns/for_back"));
    EXPECT_FALSE(visible("brder"));
    EXPECT_FALSE(visible("btns/ok"));

    save();
    const auto after = folder();
    EXPECT_EQ(after.size(), failed.size() + 1) << ::testing::PrintToString(names(after));
    EXPECT_TRUE(after.at("ph.jpg") == before.at("ph.jpg")) << "the earlier picture changed";
    for (const auto& [name, bytes] : after) {
        EXPECT_EQ(bytes.substr(0, 2), "\xff\xd8") << name << " is a JPEG";
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xff\xd9") << name << " is whole";
    }
}

const Case kCases[] = {
    {"HeadlessFolderNotWritable", Writer::Headless, Failure::FolderNotWritable},
    {"HeadlessDiskFull", Writer::Headless, Failure::DiskFull},
    {"HeadlessRequestRaises", Writer::Headless, Failure::RequestRaises},
    {"DesktopFolderNotWritable", Writer::Desktop, Failure::FolderNotWritable},
    {"DesktopDiskFull", Writer::Desktop, Failure::DiskFull},
    {"DesktopRequestRaises", Writer::Desktop, Failure::RequestRaises},
};
INSTANTIATE_TEST_SUITE_P(Saves, FailingSave, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    // No display, so the desktop's writer saves without a dialog; its pictures folder is the
    // home folder, which must be set before GLib first reads it.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const fs::path home = save_folder();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "no-config").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
