// The headless back ends: what they record, what they remember, and the file saver's promises
// (the permission flow, names that never overwrite, failed writes that lose nothing).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/headless/file_saver.h"
#include "platform/headless/number_format.h"
#include "platform/headless/recording_log.h"
#include "platform/headless/services.h"
#include "platform/headless/sound.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Negative zero loses its sign, and very small values take an exponent of at least two digits, as
// 1e-7 gives "1e-07".
TEST(NumberFormat, ShortestFormThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {210, "210"}, {1.1, "1.1"}, {4.05, "4.05"}, {0.5, "0.5"},    {1, "1"},
        {0, "0"},     {-0.0, "0"},  {-150, "-150"}, {1e-7, "1e-07"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.value;

    // Sums that land between the short decimals still read back exactly.
    for (double v : {3.95 + 0.1, 0.1 + 0.2, 1.0 / 3}) {
        // 0.1 + 0.2 is 0.30000000000000004, so a formatter that rounded to a few digits would fail
        // the exact comparison. If the text could not be parsed, `back` would stay 0 and differ
        // from each of these values.
        const std::string text = format_number(v);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, v) << text;
    }
}

// The music is described by name and the two arguments of play, while the log holds the name
// alone. Stopping everything empties the description, and a later play fills it again.
TEST(HeadlessSound, RemembersTheMusicStillPlayingAndTheVolume) {
    RecordingCallLog log;
    HeadlessSound sound(log);
    EXPECT_EQ(sound.volume(), 1);
    EXPECT_FALSE(sound.music());

    auto track = sound.track("track10");
    track->play(0, 2500);
    EXPECT_EQ(sound.music().value_or(""), "track10 0 2500");
    sound.apply({0.5, 0});
    sound.stop_all();
    EXPECT_FALSE(sound.music());
    EXPECT_EQ(sound.volume(), 0.5) << "stopping sounds leaves the volume alone";
    sound.track("track3")->play(1.5, 1);
    EXPECT_EQ(sound.music().value_or(""), "track3 1.5 1");
    EXPECT_EQ(log.text(), "play:track10 volume:0.5 stop-all play:track3");
}

// Two generators with the same seed are kept in step, so `plain` shows what `scripted` would have
// drawn had nothing been queued.
TEST(ScriptedRandom, QueuedValuesComeFirstThenTheSeededSequenceResumes) {
    ScriptedRandom plain(7), scripted(7), other(8);
    const double first = plain.uniform();
    EXPECT_EQ(scripted.uniform(), first);
    scripted.queue(0.25);
    scripted.queue(0.75);
    EXPECT_EQ(scripted.uniform(), 0.25);
    EXPECT_EQ(scripted.uniform(), 0.75);
    // Both are at their second seeded value here. Had the two queued values each used up a draw,
    // `scripted` would already be at its fourth.
    EXPECT_EQ(scripted.uniform(), plain.uniform()) << "the queue does not use up the sequence";
    EXPECT_NE(other.uniform(), first);
    // The range is half open: 0 may come, 1 may not.
    for (int i = 0; i < 1000; ++i) {
        double u = plain.uniform();
        ASSERT_TRUE(u >= 0 && u < 1) << u;
    }
}

// A subscription lasts as long as its object. `d` hears the first deactivate and is gone at the
// end of the block, so the second leaves the count at 1; `a` lives on and hears the activate.
TEST(HeadlessLifecycle, NotifiesOnlyLiveSubscriptions) {
    HeadlessLifecycle life;
    int active = 0, inactive = 0;
    Subscription a = life.on_activate([&] { ++active; });
    {
        Subscription d = life.on_deactivate([&] { ++inactive; });
        life.deactivate();
    }
    life.deactivate();
    life.activate();
    EXPECT_EQ(active, 1);
    EXPECT_EQ(inactive, 1);
}

// Each test gets its own folder, a log and a list of reported problems, all joined to one saver.
// Members are built in the order they are declared, so the log and the list exist before the saver
// that is given them and outlive it.
class FileSaverTest : public ::testing::Test {
  protected:
    // The process id and the test's name keep tests running at the same time in separate folders.
    // Whatever an earlier run left under the same name is removed first, since the tests compare
    // whole folder listings.
    static fs::path fresh_folder() {
        fs::path dir = fs::temp_directory_path() /
                       ("dollhouse-saver-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }
    void TearDown() override { fs::remove_all(out); }

    // A file that cannot be opened reads as an empty string.
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Directory order is unspecified, hence the sort. Names that begin with a dot are listed too,
    // so a temporary left behind would show up in the comparisons.
    std::vector<std::string> files_in_out() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

    fs::path out = fresh_folder();  // before the saver, which writes into it
    RecordingCallLog log;
    std::vector<std::string> problems;
    HeadlessFileSaver saver{log, out, [this](const std::string& p) { problems.push_back(p); }};
};

TEST_F(FileSaverTest, AnswersEveryPendingRequestOldestFirst) {
    std::vector<std::string> heard;
    EXPECT_EQ(saver.permission_status(), Permission::Unknown);
    saver.set_status(Permission::Denied);
    EXPECT_EQ(saver.permission_status(), Permission::Denied);

    for (const char* name : {"first", "second"}) {
        auto handle = saver.create_handle();
        // `name` is captured by value because the callback runs from answer(), after the loop and
        // its variable are gone.
        handle->on_permission_result([&heard, name](Permission p) {
            heard.push_back(std::string(name) + (p == Permission::Granted ? "+" : "-"));
        });
        handle->request_permission();
        // The caller drops its handle; the pending request keeps it alive.
    }
    EXPECT_EQ(saver.permission_requests(), 2);
    saver.answer(Permission::Granted);
    EXPECT_EQ(heard, (std::vector<std::string>{"first+", "second+"}));
    EXPECT_EQ(saver.permission_status(), Permission::Granted);
    saver.answer(Permission::Denied);
    EXPECT_EQ(heard.size(), 2u) << "an answered request is not answered again";
    // Three reads and two requests: setting the status, making a handle and answering leave
    // nothing in the log.
    EXPECT_EQ(log.text(),
              "permission-read permission-read permission-request permission-request "
              "permission-read");
}

// Answering `first` makes `later` ask in the middle of the same answer. That request must stay
// queued, so an answer serves only what was pending when it began.
TEST_F(FileSaverTest, ARequestMadeWhileAnsweringWaitsForTheNextAnswer) {
    auto later = saver.create_handle();
    int later_heard = 0;
    later->on_permission_result([&](Permission) { ++later_heard; });
    auto first = saver.create_handle();
    first->on_permission_result([&](Permission) { later->request_permission(); });
    first->request_permission();
    saver.answer(Permission::Denied);
    EXPECT_EQ(later_heard, 0);
    EXPECT_EQ(saver.pending_requests(), 1u);
    saver.answer(Permission::Granted);
    EXPECT_EQ(later_heard, 1);
}

TEST_F(FileSaverTest, SavesNeverReplaceAFile) {
    { std::ofstream(out / "ph (2).jpg") << "the user's own"; }
    // "one" takes the free name ph.jpg, "two" finds ph.jpg and ph (2).jpg taken and becomes ph
    // (3).jpg, and "three" becomes ph (4).jpg.
    for (const char* content : {"one", "two", "three"}) {
        saver.create_handle()->save(bytes(content), "ph.jpg");
    }
    EXPECT_EQ(files_in_out(),
              (std::vector<std::string>{"ph (2).jpg", "ph (3).jpg", "ph (4).jpg", "ph.jpg"}))
        << "no temporary file is left behind either";
    EXPECT_EQ(read(out / "ph.jpg"), "one");
    EXPECT_EQ(read(out / "ph (2).jpg"), "the user's own");
    EXPECT_EQ(read(out / "ph (4).jpg"), "three");
    EXPECT_EQ(saver.saves(), 3);
    // The log holds the name that was asked for, not the numbered one the file received.
    EXPECT_EQ(log.text(), "save:ph.jpg save:ph.jpg save:ph.jpg");
    EXPECT_TRUE(problems.empty());
}

// Only the last part of a suggested path is used, so the first write lands in the folder as
// escape.jpg. ".." leaves no usable name: the write returns an empty result and reports one
// problem.
TEST_F(FileSaverTest, ASuggestedNameCannotLeaveTheFolder) {
    saver.write(bytes("x"), "../../escape.jpg");
    EXPECT_EQ(files_in_out(), (std::vector<std::string>{"escape.jpg"}));
    EXPECT_TRUE(saver.write(bytes("x"), "..").empty());
    EXPECT_EQ(problems.size(), 1u);
}

TEST_F(FileSaverTest, AFailedWriteIsReportedAndLosesNoEarlierFile) {
    saver.create_handle()->save(bytes("kept"), "ph.jpg");
    // A folder that is really a file: every write into it fails, even for root.
    HeadlessFileSaver broken(log, out / "ph.jpg",
                             [this](const std::string& p) { problems.push_back(p); });
    broken.create_handle()->save(bytes("lost"), "ph.jpg");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("could not save ph.jpg"), std::string::npos) << problems[0];
    // A failed save is not counted, though it was asked for through a handle like the others.
    EXPECT_EQ(broken.saves(), 0);
    EXPECT_EQ(files_in_out(), (std::vector<std::string>{"ph.jpg"}));
    EXPECT_EQ(read(out / "ph.jpg"), "kept");
}

TEST_F(FileSaverTest, ASaveClearsTheLeftoverOfASaveKilledMidWrite) {
    // A save killed with kill -9 between write and rename left its temporary for ever. Beside
    // it, a user's own files that merely look like temporaries stay.
    const std::vector<std::string> users = {".notes.2024-01.part", ".movie.mkv.99999-3.part"};
    // Both names start with a dot and end in .part, and the second even has a number pair like a
    // process id and counter, but neither contains ".dollhouse-".
    for (const auto& name : users) std::ofstream(out / name) << "the user's own";
    const pid_t killed = fork();
    if (killed == 0) {
        // Built in the child, so getpid() gives the id of the process about to die. The stream in
        // the next statement is a temporary, closed at its end, so the file is complete before the
        // kill.
        const std::string leftover = ".ph.jpg.dollhouse-" + std::to_string(getpid()) + "-0.part";
        std::ofstream(out / leftover) << "half";
        raise(SIGKILL);
    }
    // Reaps the child, so that its id no longer belongs to any process when the saver runs.
    // Unreaped, it would remain as a zombie that still counts as existing.
    waitpid(killed, nullptr, 0);
    // The two user files and the leftover: without this check the test could pass although the
    // child had written nothing.
    ASSERT_EQ(files_in_out().size(), 3u);
    saver.create_handle()->save(bytes("whole"), "ph.jpg");
    EXPECT_EQ(files_in_out(), (std::vector<std::string>{".movie.mkv.99999-3.part",
                                                        ".notes.2024-01.part", "ph.jpg"}));
    for (const auto& name : users) EXPECT_EQ(read(out / name), "the user's own");
    EXPECT_EQ(read(out / "ph.jpg"), "whole");
}

// Number 1 leaves the name as it is. The extension starts at the last dot, so "a.b.jpg" becomes
// "a.b (3).jpg", and a dot that opens the name starts none, so ".jpg" gets its number at the end.
TEST(NumberedName, NumbersGoBeforeTheExtension) {
    const struct {
        const char* name;
        int n;
        const char* want;
    } cases[] = {
        {"ph.jpg", 1, "ph.jpg"},   {"ph.jpg", 2, "ph (2).jpg"}, {"a.b.jpg", 3, "a.b (3).jpg"},
        {"photo", 2, "photo (2)"}, {".jpg", 2, ".jpg (2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(numbered_name(c.name, c.n), c.want) << c.name;
}

}  // namespace
