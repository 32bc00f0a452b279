// What the window marks: the open category's toolbar button, the thumbnails of what the doll
// wears and of the styles in force, read from the scene and changing nothing in it.
#include <string>
#include <vector>

#include "tests/dressup/screen_fixture.h"

namespace dressup::testing {
namespace {

// Runs the dress-up screen on a contract scene, taps it into different states and checks which
// controls it reports as marked. marks() flattens the screen's answer into one string, so a single
// comparison covers the kind, path and order of the marks, and a surplus or absent one fails too.
// The table test builds a new scene for each case; the last test compares the scene before and
// after a query.
class MarksTest : public ScreenTest {
  protected:
    // The marks as "open btns/hair_1 | chosen brder/hair01 | ...", in the query's order.
    std::string marks() {
        std::string out;
        for (const platform::MarkedControl& m : screen->marks()) {
            // The separator goes before every entry but the first, so no marks at all gives an
            // empty string.
            if (!out.empty()) out += " | ";
            out += m.kind == platform::StateMark::open ? "open " : "chosen ";
            // Paths are relative to the scene's root, the same form the taps use.
            out += m.control->path_from(*root);
        }
        return out;
    }
};

struct Case {
    const char* what;
    int profile;
    // Tapped in order, starting from the profile's fresh screen.
    std::vector<const char*> taps;
    const char* marks;
};

// In the second case dress_1_3 is put on, then tapped on the doll, so no dress_1 mark remains
// while dress_2_1 keeps its own; accs_4 joins accs_1 because accessories add up instead of
// replacing each other.
const Case kCases[] = {
    {"a fresh screen: hair open, the first styles, the outfit, highlights and eyeshadow on",
     1,
     {},
     "open btns/hair_1 | chosen brder/dress_1_1 | chosen brder/dress_2_1 | chosen brder/accs_1 | "
     "chosen brder/shoes_1 | chosen brder/hair01 | chosen brder/bang01 | chosen brder/lips01 | "
     "chosen brder/hair_2_ok | chosen brder/eye_2_ok"},
    {"a top worn, then taken off the doll; another category open",
     1,
     {"btns/dress_1", "brder/dress_1_3", "body/tops/dress_3", "btns/accs", "brder/accs_4"},
     "open btns/accs | chosen brder/dress_2_1 | chosen brder/accs_1 | chosen brder/accs_4 | "
     "chosen brder/shoes_1 | chosen brder/hair01 | chosen brder/bang01 | chosen brder/lips01 | "
     "chosen brder/hair_2_ok | chosen brder/eye_2_ok"},
    {"layered styles are frames: hair, bangs, lips; highlights and eyeshadow off",
     2,
     {"brder/hair04", "brder/bang02", "btns/lips", "brder/lips03", "btns/hair_2",
      "brder/hair_2_del", "btns/eye_2", "brder/eye_2_del"},
     "open btns/eye_2 | chosen brder/dress_3_1 | chosen brder/accs_1 | chosen brder/shoes_1 | "
     "chosen brder/hair04 | chosen brder/bang02 | chosen brder/lips03 | "
     "chosen brder/hair_2_del | chosen brder/eye_2_del"},
    {"swapped styles are alternatives shown; a reset",
     3,
     {"brder/hair05", "brder/bang03", "btns/del"},
     "open btns/hair_1 | chosen brder/hair01 | chosen brder/bang01 | chosen brder/lips01 | "
     "chosen brder/hair_2_ok | chosen brder/eye_2_ok"},
    {"a shoe pair is a frame; no shoes, no mark",
     5,
     {"btns/shoes", "brder/shoes_4"},
     "open btns/shoes | chosen brder/dress_3_1 | chosen brder/accs_1 | chosen brder/shoes_4 | "
     "chosen brder/hair01 | chosen brder/bang01 | chosen brder/lips01 | "
     "chosen brder/hair_2_ok | chosen brder/eye_2_ok"},
    {"shoes taken off a pair",
     5,
     {"btns/shoes", "brder/shoes_4", "body/shoesa"},
     "open btns/shoes | chosen brder/dress_3_1 | chosen brder/accs_1 | "
     "chosen brder/hair01 | chosen brder/bang01 | chosen brder/lips01 | "
     "chosen brder/hair_2_ok | chosen brder/eye_2_ok"},
};

TEST_F(MarksTest, MarkWhatIsOpenWornAndInForce) {
    for (const Case& c : kCases) {
        // Replaces both scene and screen, so nothing worn in one case leaks into the next.
        make_screen(c.profile);
        for (const char* path : c.taps) tap({path});
        // EXPECT lets the remaining cases run after a mismatch, and the description tells which
        // one failed.
        EXPECT_EQ(marks(), c.marks) << c.what;
    }
}

TEST_F(MarksTest, AskingChangesNothingInTheScene) {
    make_screen(5);
    // Moves the outfit away from its initial state before the snapshot is taken.
    tap({"btns/dress_3", "brder/dress_3_2"});
    const std::string before = dump("");
    // dump() covers only visibility, frame and tint of named nodes, so the stage's revision is
    // compared as well.
    const uint64_t revision = fake.stage.revision();
    // The result is dropped on purpose: only side effects of the query matter here.
    marks();
    EXPECT_EQ(dump(""), before);
    EXPECT_EQ(fake.stage.revision(), revision);
}

}  // namespace
}  // namespace dressup::testing
