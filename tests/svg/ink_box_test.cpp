// The ink file the browser build reads beside a package (platform/web/ink_box.h): its boxes are
// taken only when it is whole and of that very package; anything else gives none, so the runs are
// sketched instead.
#include "platform/web/ink_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::web::ink_file_text;
using platform::web::InkBox;
using platform::web::package_key;
using platform::web::read_ink_file;

TEST(InkBox, ReadsBackWhatWasWritten) {
    // The boxes cover whole numbers, a fraction and an empty box.
    const std::vector<InkBox> boxes{{0, 0, 900, 600}, {185.5, 574, 295, 594}, {}};
    const uint64_t key = package_key("<svg/>");
    const auto read = read_ink_file(ink_file_text(key, boxes), key);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ((*read)[i].x0, boxes[i].x0);
        EXPECT_EQ((*read)[i].y1, boxes[i].y1);
    }
    // An empty box keeps its place in the list instead of being dropped, so the others keep their
    // index.
    EXPECT_TRUE((*read)[2].empty());
}

// Every row is a small change to a good file of two boxes, read with the right key.
TEST(InkBox, RefusesAnythingButItsOwnPackagesWholeFile) {
    const uint64_t key = package_key("<svg/>");
    const std::string good = ink_file_text(key, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    // The first line with its newline. Rows built on it have a valid start, so they are refused
    // for their box lines alone.
    const std::string first = good.substr(0, good.find('\n') + 1);
    struct Case {
        const char* what;
        std::string text;
    };
    // The row for another format replaces the first 15 characters, the length of "dollhouse-ink
    // 2", and keeps the rest. The last row adds 5 MiB of newlines.
    const Case cases[] = {
        {"another package's", ink_file_text(package_key("<svg />"), {{1, 2, 3, 4}, {5, 6, 7, 8}})},
        {"a run short", first + "1 2 3 4\n"},
        {"a run too many", good + "1 2 3 4\n"},
        {"a last line cut short", good.substr(0, good.size() - 1)},
        {"not a number", first + "1 2 3 4\n5 6 x 8\n"},
        {"not finite", first + "1 2 3 4\n5 6 inf 8\n"},
        {"NaN", first + "1 2 3 4\n5 6 nan 8\n"},
        {"a field too many", first + "1 2 3 4 5\n5 6 7 8\n"},
        {"a field too few", first + "1 2 3\n5 6 7 8\n"},
        {"a space too many", first + "1  2 3 4\n5 6 7 8\n"},
        {"another format", "dollhouse-ink 2" + good.substr(15)},
        {"empty", ""},
        {"far too large", first + std::string(size_t(5) << 20, '\n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One bad line refuses the whole file; the good boxes before it are not returned.
        EXPECT_FALSE(read_ink_file(c.text, key));
    }
}

}  // namespace
