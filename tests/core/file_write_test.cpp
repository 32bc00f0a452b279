// The one file writer: what it writes over, what it refuses, what a failed write leaves behind,
// and the leftovers of writers killed mid-write that it clears away.
#include "platform/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a folder named by process and test, so parallel runs stay apart. Tests plant
// files with put(), call the writer with `bytes_`, then check contents with read() and the folder
// with listing(), where a forgotten temporary would show up as an extra name.
class FileWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("dollhouse-file-write-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Deleting entries needs write permission on the folder, which one test takes away, so the
        // owner's rights come back before the removal.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Closes the file by the end of the statement, so the text is on disk for the next step. It
    // replaces what a file held before.
    static void put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    // Hidden names are included, which is what makes leftover ".part" files visible. Sorted
    // because directory iteration has no fixed order.
    std::vector<std::string> listing(const fs::path& folder) const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    const std::vector<uint8_t> bytes_{'n', 'e', 'w'};
};

// What is at the target before the write, and whether the write may go over it.
TEST_F(FileWrite, WritesOnlyARegularFileOrAMissingName) {
    // The target sits in a subfolder and the link's destination outside it, so the target's folder
    // should list ph.jpg alone after every case.
    const fs::path target = dir_ / "in" / "ph.jpg";
    const fs::path elsewhere = dir_ / "elsewhere.jpg";
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> plant;  // false when this machine cannot make it
        bool written;
    };
    // The lambdas use the comma operator to do the planting first and return the value after it:
    // the first one writes "old", then returns true.
    const Case cases[] = {
        {"regular file", [](const fs::path& p) { return put(p, "old"), true; }, true},
        {"missing name", [](const fs::path&) { return true; }, true},
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }, false},
        {"FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }, false},
        {"device like /dev/null",
         [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         false},
        {"symlink to a file",
         [&](const fs::path& p) {
             return put(elsewhere, "theirs"), symlink(elsewhere.c_str(), p.c_str()) == 0;
         },
         false},
        {"dangling symlink",
         [&](const fs::path& p) { return symlink(elsewhere.c_str(), p.c_str()) == 0; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are cleared for each case, as the one before may have left a folder, a link
        // or a file under the same names.
        fs::remove_all(target.parent_path());
        fs::remove(elsewhere);
        fs::create_directories(target.parent_path());
        if (!c.plant(target)) {
            // Only a device needs a privilege (root makes one here, as CI runs).
            std::cout << "[ skipped  ] cannot make a " << c.name << " as this user\n";
            continue;
        }
        // lstat describes a link itself, not what it points to. For the missing name it fails and
        // leaves zeros, which is harmless because cases that are written never compare `before`.
        struct stat before {};
        lstat(target.c_str(), &before);
        // "(none)" tells an absent file from an empty one, so a write through the dangling link,
        // which would create the file, is noticed too.
        auto elsewhere_now = [&] { return fs::exists(elsewhere) ? read(elsewhere) : "(none)"; };
        const std::string elsewhere_before = elsewhere_now();

        const platform::FileWrite w = platform::write_file(target, bytes_);
        if (c.written) {
            ASSERT_TRUE(w.ok()) << w.error;
            EXPECT_EQ(w.path, target);
            EXPECT_EQ(read(target), "new");
            EXPECT_EQ(listing(target.parent_path()), std::vector<std::string>{"ph.jpg"});
            continue;
        }
        EXPECT_EQ(w.error, "cannot write " + target.string() + ": not a regular file");
        EXPECT_EQ(w.reason, "not a regular file");
        EXPECT_TRUE(w.path.empty());
        struct stat after {};
        ASSERT_EQ(lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the thing at the target is left as it was";
        // An unchanged inode shows that the entry was not swapped for a new one of the same kind.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(listing(target.parent_path()), std::vector<std::string>{"ph.jpg"})
            << "no temporary is left behind";
        EXPECT_EQ(elsewhere_now(), elsewhere_before) << "a link is never followed";
    }
}

TEST_F(FileWrite, AFailedWriteReportsWhyAndLeavesWhatWasThere) {
    const fs::path kept = dir_ / "ph.jpg";
    put(kept, "old");
    // Shared by reference between the `before` and `after` steps of the last case, which save and
    // restore the thread's file-system user.
    int old_fsuid = 0;
    struct Case {
        const char* name;
        fs::path target;
        const char* reason;
        // Empty for cases that need no preparation; the loop tests them first, since calling an
        // empty std::function throws.
        std::function<void()> before, after;
    };
    const Case cases[] = {
        {"folder that is gone", dir_ / "gone" / "ph.jpg", "No such file or directory", {}, {}},
        {"folder that is a file", kept / "ph.jpg", "Not a directory", {}, {}},
        // Root writes anywhere; as an ordinary user (fsuid is this thread's alone) it cannot
        // write into a read-only folder.
        {"folder not writable", kept, "Permission denied",
         [&] {
             // Only the write bits go, so the folder can still be entered and listed. This comes
             // before the change of user, who might not be allowed to alter the folder.
             fs::permissions(
                 dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                 fs::perm_options::remove);
             old_fsuid = setfsuid(65534);
         },
         [&] {
             // Undone in reverse: the user first, so that the permission change below runs with
             // the original rights.
             setfsuid(old_fsuid);
             fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before();
        const platform::FileWrite w = platform::write_file(c.target, bytes_);
        // Runs before any expectation, so the checks below read with normal rights and a failing
        // one cannot leave the user or the folder changed.
        if (c.after) c.after();
        EXPECT_FALSE(w.ok());
        EXPECT_EQ(w.error, "cannot write " + c.target.string() + ": " + c.reason);
        EXPECT_EQ(read(kept), "old");
        EXPECT_EQ(listing(dir_), std::vector<std::string>{"ph.jpg"});
    }

    // A full disk, with /dev/full as the stream the bytes go to (never as a target).
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Opening /dev/full succeeds and only writing to it fails, so this reaches the error path of
    // the write itself. The descriptor remains the caller's to close.
    EXPECT_EQ(platform::write_fully(full, bytes_), "No space left on device");
    close(full);
}

// Unlike write_file, which replaces a regular file, write_new_file treats any entry as taken:
// ph.jpg is a file, (2) a FIFO and (3) a folder, so the picture lands in "ph (4).jpg".
TEST_F(FileWrite, NewFilesStepOverEveryNameTaken) {
    put(dir_ / "ph.jpg", "older");
    ASSERT_EQ(mkfifo((dir_ / "ph (2).jpg").c_str(), 0644), 0);
    fs::create_directory(dir_ / "ph (3).jpg");
    const platform::FileWrite w = platform::write_new_file(dir_, "ph.jpg", bytes_);
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_EQ(w.path, dir_ / "ph (4).jpg");
    EXPECT_EQ(read(w.path), "new");
    EXPECT_EQ(read(dir_ / "ph.jpg"), "older");
    EXPECT_TRUE(fs::is_fifo(dir_ / "ph (2).jpg"));
    // "ph.jpg" comes last because a space sorts before a dot. The extra parentheses keep the macro
    // from splitting the list at its commas.
    EXPECT_EQ(listing(dir_),
              (std::vector<std::string>{"ph (2).jpg", "ph (3).jpg", "ph (4).jpg", "ph.jpg"}));
}

// A process that has ended and been reaped: its PID names no process now.
pid_t gone_pid() {
    const pid_t child = fork();
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the test process.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its PID still counts as
    // existing.
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(FileWrite, LeftoversOfWritersThatAreGoneAreRemovedAtTheNextWrite) {
    const std::string gone = std::to_string(gone_pid());
    const std::string alive = std::to_string(getppid());
    const std::string mine = std::to_string(getpid());
    const std::string ours = ".ph.jpg.dollhouse-";  // the mark of the game's temporaries
    const std::vector<std::string> removed = {ours + gone + "-0.part", ours + gone + "-17.part"};
    const std::vector<std::string> kept = {
        ours + alive + "-0.part",                      // a write under way in another process
        ours + mine + "-99.part",                      // one under way in this one
        ".render.png.dollhouse-" + gone + "-17.part",  // another target's: cleared at its write
        "ph.jpg.dollhouse-" + gone + "-0.part",        // not hidden: not ours
        ours + gone + "-0.partial",
        ours + gone + "-x.part",
        ours + gone + ".part",
        ours + "-" + gone + "-0.part",
        // The user's own files, whatever their numbers: no mark of the game's.
        ".ph.jpg." + gone + "-0.part",
        ".notes.2024-01.part",
        ".movie.mkv.99999-3.part",
        ".notes.txt",
    };
    for (const auto& name : removed) put(dir_ / name, "half a picture");
    for (const auto& name : kept) put(dir_ / name, "someone's");
    // Of the pattern and of a writer that is gone, but no regular file: left alone.
    const std::string folder = ours + gone + "-1.part", link = ours + gone + "-2.part";
    fs::create_directory(dir_ / folder);
    fs::create_symlink(dir_ / ".notes.txt", dir_ / link);

    const platform::FileWrite w = platform::write_new_file(dir_, "ph.jpg", bytes_);
    ASSERT_TRUE(w.ok()) << w.error;
    std::vector<std::string> want = kept;
    want.insert(want.end(), {folder, link, "ph.jpg"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listing(dir_), want);
    for (const auto& name : kept) EXPECT_EQ(read(dir_ / name), "someone's") << name;
}

// Processes saving into one folder at once, each through its own temporaries, under one name:
// every picture lands whole under a name of its own, the replaced file is one whole picture, and
// no process removes another's temporary mid-write.
TEST_F(FileWrite, ProcessesWritingIntoOneFolderAtOnceLoseNothing) {
    constexpr int kRounds = 200;
    for (const int processes : {2, 8}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A picture of some kilobytes, told apart by its writer and round.
        auto picture = [](int process, int round) {
            std::string text = std::to_string(process) + "/" + std::to_string(round) + ":";
            text.resize(8192, char('a' + (process + round) % 26));
            return std::vector<uint8_t>(text.begin(), text.end());
        };
        std::vector<pid_t> writers;
        for (int p = 0; p < processes; ++p) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                bool ok = true;
                for (int round = 0; round < kRounds; ++round) {
                    ok &= platform::write_new_file(dir_, "ph.jpg", picture(p, round)).ok();
                    ok &= platform::write_file(dir_ / "latest.jpg", picture(p, round)).ok();
                }
                _exit(ok ? 0 : 1);
            }
            writers.push_back(child);
        }
        for (const pid_t child : writers) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
        }
        std::vector<std::string> seen;
        for (const auto& name : listing(dir_)) {
            ASSERT_FALSE(name.ends_with(".part")) << "a temporary left behind: " << name;
            const std::string text = read(dir_ / name);
            int p = -1, round = -1;
            ASSERT_EQ(std::sscanf(text.c_str(), "%d/%d:", &p, &round), 2) << name;
            const auto want = picture(p, round);
            EXPECT_EQ(text, std::string(want.begin(), want.end())) << name << " is broken";
            if (name != "latest.jpg") seen.push_back(text.substr(0, text.find(':')));
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen.size(), size_t(processes * kRounds));
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a picture twice";
    }
}

}  // namespace
