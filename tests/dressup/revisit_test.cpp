// A doll shown again comes from the package kept since its first read, and its screen starts in
// its profile's initial state all the same: the driver dumps every node of the menu and the
// screen when the doll first arrives, the screen is dressed, tinted, shuffled, zoomed, put in
// the photo view and muted, and after switching away and back (or tapping the same doll again)
// the dump is the very same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "tools/script/runner.h"

namespace {

namespace fs = std::filesystem;

// Everything a screen can change about itself, each drawn as the window would draw it.
constexpr const char* kMessUp =
    "tap btns/dress_1\n"
    "tap brder/dress_1_4\n"
    "tap brder/c_17\n"
    "tap btns/hair_1\n"
    "tap brder/hair03\n"
    "tap brder/c_30\n"
    "tap btns/backs\n"
    "tap brder/c_5\n"
    "tap btns/shuffle\n"
    "tap btns/plus\n"
    "tap btns/plus\n"
    "tap btns/plus\n"
    "draw\n"
    "settle\n"
    "draw\n"
    "tap btns/ok\n"
    "tap _on\n"
    "draw\n";

struct Case {
    const char* doll;
    const char* away;  // the doll shown in between, or none: the same doll tapped again
};

class Revisit : public ::testing::TestWithParam<Case> {};

TEST_P(Revisit, StartsFromTheInitialStateExactly) {
    const Case c = GetParam();
    const std::string tap_doll = std::string("tap /") + c.doll + "\nsettle\ndraw\n";
    // The first dump is of the package as read from its file: doll10 at launch, others on the
    // first tap.
    std::string script = "settle\ndraw\n";
    if (std::string(c.doll) != "doll10") script += tap_doll;
    script += std::string("dump\n") + kMessUp;
    if (c.away) script += std::string("tap /") + c.away + "\nsettle\n" + kMessUp;
    // The call log of the return is a doll tap's, whether the package is kept or read.
    // Kept, the screen still arrives later, like a read, and counts as a pending load till then.
    script += std::string("forget\ntap /") + c.doll + "\nexpect pending-loads = 1\nsettle\ndraw\n" +
              "expect calls = ad-request stop-all play:track" + std::string(c.doll + 4) +
              " unload detach load:" + c.doll + " attach ad-show loaded:" + c.doll + "\ndump\n";

    const fs::path out = fs::temp_directory_path() /
                         ("dollhouse-revisit-" + std::string(c.doll) + (c.away ? c.away : ""));
    fs::remove_all(out);
    fs::create_directories(out);
    std::istringstream in(script);
    std::ostringstream printed, errors;
    const int status = script::run_command_line({"--out", out.string()}, DOLLHOUSE_CONTENT_DIR, in,
                                                printed, errors);
    fs::remove_all(out);
    ASSERT_EQ(status, 0) << errors.str();

    // The two dumps are the two halves of what was printed.
    const std::string all = printed.str();
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(std::count(all.begin(), all.end(), '\n') % 2, 0);
    size_t middle = 0;
    for (long lines = std::count(all.begin(), all.end(), '\n') / 2; lines > 0; --lines) {
        middle = all.find('\n', middle) + 1;
    }
    EXPECT_EQ(all.substr(middle), all.substr(0, middle));
}

// doll10 is the launch doll (profile 5), doll1 profile 1, doll12 profile 3.
INSTANTIATE_TEST_SUITE_P(Dolls, Revisit,
                         ::testing::Values(Case{"doll10", "doll3"}, Case{"doll1", "doll10"},
                                           Case{"doll12", nullptr}),
                         [](const auto& info) {
                             return std::string(info.param.doll) +
                                    (info.param.away ? std::string("_via_") + info.param.away
                                                     : std::string("_again"));
                         });

}  // namespace
