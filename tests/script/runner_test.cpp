// The driver end to end on the fixture content: exit statuses and messages, the values it shows,
// dump, locate and click, renders and saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>

#include "fixture_content.h"
#include "platform/render/png.h"
#include "tools/script/runner.h"

namespace fs = std::filesystem;
using namespace script;
using namespace script_test;

namespace {

// What one run left behind: the exit status and both streams, caught whole as strings, so a test
// can compare the exact text.
struct Result {
    int status;
    std::string out, err;
};

// The content folder is written once for the suite and only read by the runs, while the out folder
// belongs to one test. Runs inside one test share that folder, so a later run finds what an
// earlier one wrote.
class RunnerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("dollhouse-script-test-" + std::to_string(::getpid()));
        // Ids are reused, so a killed run may have left a folder of this name.
        fs::remove_all(root_);
        fs::create_directories(root_ / "content");
        write_fixture_content(root_ / "content");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    void SetUp() override {
        out_dir = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The folder is removed and not made again: a test that needs it before its first run
        // creates it, and the others leave that to the driver.
        fs::remove_all(out_dir);
    }

    // Runs `script` from standard input with the fixture content and a fresh out folder.
    Result run(const std::string& script, std::vector<std::string> args = {}) {
        std::vector<std::string> all = {"--content", (root_ / "content").string(), "--out",
                                        out_dir.string()};
        // The extra arguments come last. A case can so repeat `--content` or `--out` and have its
        // own value count, and a lone `--seed` really ends the command line with no value after
        // it.
        all.insert(all.end(), args.begin(), args.end());
        std::istringstream in(script);
        std::ostringstream out, err;
        int status = run_command_line(all, root_ / "content", in, out, err);
        return {status, out.str(), err.str()};
    }

    // Shared by every test of the suite, and SetUp clears only the test's own folder below it. A
    // test that writes directly under it must clean up or tolerate leftovers.
    static inline fs::path root_;
    fs::path out_dir;
};

// Starting the game asks for the load, attaches and plays the music at once, but the screen stays
// `none` with one load pending. Only `settle` delivers it and adds `loaded:doll10` to the calls;
// `forget` then empties that record.
TEST_F(RunnerTest, LoadsArriveOnlyWithSettle) {
    Result r =
        run("expect screen = none\n"
            "expect pending-loads = 1\n"
            "expect music = track10 0 2500\n"
            "expect calls = load:doll10 attach play:track10\n"
            "settle\n"
            "show screen\n"
            "expect pending-loads = 0\n"
            "expect calls = load:doll10 attach play:track10 loaded:doll10\n"
            "forget\n"
            "expect calls =\n"
            "show body y\n"
            "show /doll3 y\n");
    EXPECT_EQ(r.status, kOk) << r.err;
    // One line for each `show`, in script order: the screen, the body's y, the menu button's y. An
    // `expect` that holds prints nothing.
    EXPECT_EQ(r.out, "doll10\n300\n106\n");
    EXPECT_EQ(r.err, "");
}

// There is no `settle`, so the record ends before any `loaded:` entry; the two advert calls come
// ahead of the same three calls as without the flag.
TEST_F(RunnerTest, OnAndroidTheAdvertsAreInitialisedFirst) {
    Result r = run("expect calls = ad-init ad-interstitial-init load:doll10 attach play:track10\n",
                   {"--android"});
    EXPECT_EQ(r.status, kOk) << r.err;
}

// `times` must not be negative: the cast to size_t would turn it into a huge reservation.
// Reserving up front spares the 50,000,000 byte cases repeated growth.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(RunnerTest, ExitStatusAndMessage) {
    // These 36 bytes count towards the 400 byte limit. That leaves 364 for the path: 364 of the
    // 50,000,000 letters, with 49,999,636 counted as the rest, or 91 escapes of four characters
    // each, with 909 of the 1000 control bytes left over. The rest is counted in bytes of the
    // script, not in escaped characters.
    const std::string no_screen = "no screen is loaded, so there is no ";
    // Absolute, and beside the out folder rather than in it, so the file can only appear if
    // `--out` is not put in front.
    const std::string elsewhere = (root_ / "elsewhere-render.png").string();
    const struct {
        std::string script;
        int status;
        std::string err;  // the whole of stderr
    } cases[] = {
        {"settle\nexpect screen = doll3\n", kExpectFailed, "line 2: expected doll3, got doll10\n"},
        {"expect screen = doll3\nnonsense\n", kExpectFailed, "line 1: expected doll3, got none\n"},
        {"\n# comment\n\nshow nothing\n", kBadInput, "line 4: unknown value 'nothing'\n"},
        {"tap body/tops\n", kBadInput, "line 1: no screen is loaded, so there is no body/tops\n"},
        {"settle\ntap body/nothing\n", kBadInput, "line 2: no node at body/nothing\n"},
        {"show /doll13 visible\n", kBadInput, "line 1: no node at /doll13\n"},
        {"settle\nshow body frame\n", kBadInput, "line 2: body is not a clip\n"},
        {"show cl\n", kBadInput, "line 1: no screen is loaded, so there is no cl\n"},
        {"settle\nlocate _stop\n", kBadInput,
         "line 2: no point of _stop reaches its handler by a click\n"},
        {"render no/such/folder/x.png\n", kBadInput, ""},  // the reason comes from the writer
        // Numbers match within 1e-6, words and the number of tokens exactly.
        {"settle\nexpect body y = 300.0000001\n", kOk, ""},
        {"settle\nexpect body y = 300.00001\n", kExpectFailed,
         "line 2: expected 300.00001, got 300\n"},
        {"expect music = track10 0.0 2500\n", kOk, ""},
        {"expect music = track10 0\n", kExpectFailed,
         "line 1: expected track10 0, got track10 0 2500\n"},
        {"expect screen = None\n", kExpectFailed, "line 1: expected None, got none\n"},
        // Control bytes of the script reach no terminal: an escape sequence shows as text.
        {"\x1b[2Jwipe\n", kBadInput, "line 1: unknown command '\\x1b[2Jwipe'\n"},
        {"tap body/\x1b]0;owned\x07\n", kBadInput,
         "line 1: no screen is loaded, so there is no body/\\x1b]0;owned\\x07\n"},
        // A long text is cut to 400 bytes, the rest counted, never inside an escape; each side
        // of a failed expectation on its own.
        {"tap " + repeated("a", 50'000'000) + "\n", kBadInput,
         "line 1: " + no_screen + std::string(400 - no_screen.size(), 'a') +
             "... (49999636 more bytes)\n"},
        {"tap " + std::string(1000, '\x1b') + "\n", kBadInput,
         "line 1: " + no_screen + repeated("\\x1b", 91) + "... (909 more bytes)\n"},
        {"expect screen = " + std::string(1000, 'b') + "\n", kExpectFailed,
         "line 1: expected " + std::string(400, 'b') + "... (600 more bytes), got none\n"},
        // A relative FILE stays under --out; an absolute one goes where it says.
        {"render ../escape.png\n", kBadInput,
         "line 1: cannot write ../escape.png: '..' would leave --out\n"},
        {"render shots/../../escape.png\n", kBadInput,
         "line 1: cannot write shots/../../escape.png: '..' would leave --out\n"},
        {"render " + elsewhere + "\n", kOk, ""},
    };
    for (const auto& c : cases) {
        Result r = run(c.script);
        // A script here can be 50 MB long, so failure messages show only its start.
        const std::string shown = c.script.substr(0, 80);
        EXPECT_EQ(r.status, c.status) << shown << r.err.substr(0, 1000);
        // An empty `err` means the text is not compared. For a kBadInput case the start of the
        // message is still checked; for a kOk case the status alone decides.
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << shown;
        } else if (c.status == kBadInput) {
            EXPECT_TRUE(r.err.starts_with("line 1: cannot write ")) << r.err;
        }
    }
    // Both `..` cases would resolve to this one path, since the out folder lies directly under
    // root_.
    EXPECT_FALSE(fs::exists(root_ / "escape.png")) << "a render left --out";
    EXPECT_TRUE(fs::exists(elsewhere));
    // It lies outside the folder that SetUp clears, so nothing else would remove it before the
    // suite ends.
    fs::remove(elsewhere);
}

TEST_F(RunnerTest, CommandLineProblemsAreLineZero) {
    fs::create_directories(out_dir);
    const fs::path empty = out_dir / "empty";
    // A content folder that exists but holds nothing gets past the folder check and fails at the
    // menu, with a different message from a missing one.
    fs::create_directories(empty);
    const struct {
        std::vector<std::string> args;
        // Only the start of the message, since a path or a reason may follow.
        const char* err;
    } cases[] = {
        {{"--colour"}, "line 0: unexpected argument '--colour'"},
        {{"a.script", "b.script"}, "line 0: unexpected argument 'b.script'"},
        {{"--seed", "-1"}, "line 0: bad seed '-1'"},
        {{"--seed", "12x"}, "line 0: bad seed '12x'"},
        {{"--seed"}, "line 0: --seed needs a value"},
        {{(out_dir / "missing.script").string()}, "line 0: cannot read the script"},
        {{out_dir.string()}, "line 0: cannot read the script"},
        {{"--content", (out_dir / "missing").string()}, "line 0: cannot read the content folder"},
        {{"--content", empty.string()}, "line 0: cannot read the menu from"},
        {{"--out", repeated("o", 50'000'000)}, "line 0: cannot use the out folder ooo"},
    };
    for (const auto& c : cases) {
        Result r = run("", c.args);
        EXPECT_EQ(r.status, kBadInput) << c.err;
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err.substr(0, 1000);
        // Holds for the 50,000,000 byte out folder name too, so a path in these messages has to be
        // cut as well.
        EXPECT_LT(r.err.size(), 500u) << "one short line";
    }
}

TEST_F(RunnerTest, AFailedLoadIsReportedAndThePlayGoesOn) {
    Result r =
        run("settle\n"
            "tap /doll3\n"
            "settle\n"
            "expect screen = none\n"
            "expect music = track3 0 2500\n"
            "tap /doll10\n"
            "settle\n"
            "expect screen = doll10\n");
    EXPECT_EQ(r.status, kOk) << r.err;
    EXPECT_TRUE(r.err.starts_with("line 3: package doll3 did not load: ")) << r.err;
}

// A tap on the hidden `_stop` is no error and leaves the record of calls as it was. After `_on`
// the volume stays 0 through a pause and return; once `_stop` has been tapped, the pause still
// silences the game but the return brings the volume back to 1.
TEST_F(RunnerTest, TapsOnHiddenNodesAreDropped) {
    Result r =
        run("settle\n"
            "expect _stop visible = false\n"
            "tap _stop\n"
            "expect calls = load:doll10 attach play:track10 loaded:doll10\n"
            "tap _on\n"
            "expect volume = 0\n"
            "deactivate\n"
            "activate\n"
            "expect volume = 0\n"
            "tap _stop\n"
            "deactivate\n"
            "expect volume = 0\n"
            "activate\n"
            "expect volume = 1\n");
    EXPECT_EQ(r.status, kOk) << r.err;
}

// The point that a run ending in `locate PATH` printed.
std::pair<int, int> located(Result r) {
    // Values no stage point can have, so output that does not parse fails the callers' range
    // checks too.
    int x = -1, y = -1;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return one.
    EXPECT_EQ(r.status, kOk) << r.err;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "%d %d", &x, &y), 2) << r.out;
    return {x, y};
}

// The point found by one run is clicked in a second one, so both scripts must bring the game to
// the same state first: the bare menu for `/doll3`, a settled screen for `btns/plus`.
TEST_F(RunnerTest, LocateFindsAPointThatClickReaches) {
    auto [x, y] = located(run("locate /doll3\n"));
    // The third button lies two steps below the first.
    const int top = kDollButtonTop + 2 * kDollButtonStep;
    EXPECT_TRUE(x >= kDollButtonX && x < kDollButtonX + kDollButtonWidth) << x;
    EXPECT_TRUE(y >= top && y < top + kDollButtonHeight) << y;
    Result menu = run("click " + std::to_string(x) + " " + std::to_string(y) +
                      "\nexpect music = track3 0 2500\n");
    EXPECT_EQ(menu.status, kOk) << menu.err;

    auto [px, py] = located(run("settle\nlocate btns/plus\n"));
    Result screen = run("settle\nclick " + std::to_string(px) + " " + std::to_string(py) +
                        "\nexpect body scale = 1.1 1.1\n");
    EXPECT_EQ(screen.status, kOk) << screen.err;
}

// Each path that `dump` prints is fed back through `show` in a second run, where an unknown one
// would end the run with kBadInput and the line it stands on.
TEST_F(RunnerTest, DumpListsNodesByThePathsShowTakes) {
    Result r = run("settle\ndump\n");
    ASSERT_EQ(r.status, kOk) << r.err;
    std::istringstream lines(r.out);
    // The screen's nodes exist only after the load has arrived, so the second script has to settle
    // as the first did.
    std::string line, check = "settle\n";
    std::vector<std::string> paths;
    while (std::getline(lines, line)) {
        paths.push_back(line.substr(0, line.find(' ')));
        check += "show " + paths.back() + " visible\n";
    }
    // ASSERT, since index 14 is read below and a shorter list would be read past its end.
    ASSERT_GT(paths.size(), 14u);
    EXPECT_EQ(paths[0], "/screenHolder");
    EXPECT_EQ(paths[1], "/screenHolder/Load") << "the loader is listed but not entered";
    EXPECT_EQ(paths[2], "/doll1");
    EXPECT_EQ(paths[14], "body");
    // The newlines at both ends make this match a whole line, not part of a longer one.
    EXPECT_NE(r.out.find("\n/doll3 visible=true tint=0,0,0 x=910 y=106 scale=1,1\n"),
              std::string::npos);
    Result shown = run(check);
    EXPECT_EQ(shown.status, kOk) << shown.err;

    Result clip = run("settle\ndump body/lips\n");
    EXPECT_TRUE(clip.out.starts_with("body/lips visible=true frame=")) << clip.out;
    // The first newline is also the last character, so the output is a single line.
    EXPECT_EQ(clip.out.find('\n'), clip.out.size() - 1) << "a clip's frames are not named";
}

TEST_F(RunnerTest, RenderWritesTheWholeStageUnderOut) {
    Result r = run("settle\nrender shot.png\n");
    ASSERT_EQ(r.status, kOk) << r.err;
    platform::Bitmap shot;
    // ASSERT, so that no pixel is read from a bitmap that was not loaded.
    ASSERT_TRUE(platform::read_png((out_dir / "shot.png").string(), shot));
    EXPECT_EQ(shot.width, int(kStageWidth));
    EXPECT_EQ(shot.height, int(kStageHeight));
    EXPECT_EQ(shot.at(kDollButtonX + 5, kDollButtonTop + 5), kDollButtonColour);
    // Five pixels left of the button nothing is drawn, and the background must come out opaque
    // white, not transparent.
    EXPECT_EQ(shot.at(kDollButtonX - 5, kDollButtonTop + 5), platform::kOpaqueWhite);
}

TEST_F(RunnerTest, RenderRefusesATargetThatIsNotARegularFile) {
    // Once a render replaced whatever was there: a device (as root, /dev/full), a FIFO, a link.
    const fs::path elsewhere = root_ / "elsewhere.png";
    const struct {
        const char* name;
        // A std::function, because the symlink case captures `elsewhere` and so cannot be a plain
        // function pointer.
        std::function<bool(const fs::path&)> plant;  // false when this user cannot make it
        fs::file_type kind;
    } cases[] = {
        {"folder", [](const fs::path& p) { return fs::create_directory(p); },
         fs::file_type::directory},
        {"FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; },
         fs::file_type::fifo},
        {"device like /dev/full",
         [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; },
         fs::file_type::character},
        {"symlink", [&](const fs::path& p) { return symlink(elsewhere.c_str(), p.c_str()) == 0; },
         fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out_dir);
        fs::create_directories(out_dir);
        { std::ofstream(elsewhere) << "theirs"; }
        const fs::path target = out_dir / "x.png";
        // Making a device node usually needs privileges; the case is then passed over with a note
        // and the remaining kinds still run.
        if (!c.plant(target)) {
            std::cout << "[ skipped  ] cannot make a " << c.name << " as this user\n";
            continue;
        }
        Result r = run("settle\nrender x.png\n");
        EXPECT_EQ(r.status, kBadInput);
        EXPECT_EQ(r.err, "line 2: cannot write " + target.string() + ": not a regular file\n");
        // symlink_status does not follow a link. With `status` the planted symlink would be
        // reported as the regular file it points to.
        EXPECT_EQ(fs::symlink_status(target).type(), c.kind);
        // One entry, the target itself: the refused render has left no partial or temporary file
        // beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(out_dir), fs::directory_iterator()), 1);
        // Matters for the symlink: the render must not have written through it into the file
        // behind.
        std::ifstream theirs(elsewhere);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
    }
}

// The last request is never answered, so that third save does not happen: three requests, but two
// saves.
TEST_F(RunnerTest, SavesWaitForThePermissionAnswer) {
    Result r =
        run("settle\n"
            "tap btns/ok\n"
            "tap btns/photo\n"  // status unknown: the save asks first
            "expect permission-requests = 1\n"
            "answer denied\n"
            "expect saves = 0\n"
            "tap btns/photo\n"  // refused before: it asks again
            "answer granted\n"
            "expect saves = 1\n"
            "tap btns/photo\n"  // granted now: straight to the save
            "expect permission-requests = 2\n"
            "expect saves = 2\n"
            "permission denied\n"
            "tap btns/photo\n"
            "expect permission-requests = 3\n"
            "expect saves = 2\n"
            "draw\n");
    EXPECT_EQ(r.status, kOk) << r.err;
    EXPECT_TRUE(fs::exists(out_dir / "ph.jpg"));
    // A second save under the same name gets a number, starting at 2, and leaves the first file in
    // place.
    EXPECT_TRUE(fs::exists(out_dir / "ph (2).jpg"));
    EXPECT_FALSE(fs::exists(out_dir / "ph (3).jpg"));
}

}  // namespace
