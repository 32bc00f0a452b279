// Script lines into commands: every command form, and the bad lines that stop a script.
#include <gtest/gtest.h>

#include "tools/script/parser.h"

using namespace script;

namespace {

// A skipped line passes ok() but holds no command, so a caller has to test both: ok() alone does
// not mean there is something to run. A lone "\r" counts as blank, which keeps the empty lines of
// a script with CRLF ends blank.
TEST(Parser, BlankLinesAndCommentsAreSkipped) {
    for (const char* text : {"", "   ", "\t", "# a comment", "   # indented comment", "\r"}) {
        ParsedLine p = parse_line(text, 4);
        EXPECT_TRUE(p.ok()) << text;
        EXPECT_FALSE(p.command) << text;
    }
    // Runs of spaces and tabs separate words, and a # after the path ends the line's content. The
    // 9 passed in must come back in the command, since messages name lines by it.
    ParsedLine p = parse_line("tap  body/tops\t# the top", 9);
    ASSERT_TRUE(p.command);
    EXPECT_EQ(p.command->op, Op::Tap);
    EXPECT_EQ(p.command->word, "body/tops");
    EXPECT_EQ(p.command->line, 9);
}

TEST(Parser, ReadsEveryCommandForm) {
    // Each row gives the whole command, with "" and {} for the parts a form has no use for, so a
    // value left in the wrong field fails too. "dump" and "dump body/tops" differ only in word.
    const struct {
        const char* text;
        Op op;
        const char* word;
        std::vector<double> numbers;
    } cases[] = {
        {"settle", Op::Settle, "", {}},
        {"tap /doll7", Op::Tap, "/doll7", {}},
        {"click 120 -4.5", Op::Click, "", {120, -4.5}},
        {"activate", Op::Activate, "", {}},
        {"deactivate", Op::Deactivate, "", {}},
        {"permission unknown", Op::Permission, "unknown", {}},
        {"answer denied", Op::Answer, "denied", {}},
        {"uniform 0 0.5 .999", Op::Uniform, "", {0, 0.5, 0.999}},
        {"draw", Op::Draw, "", {}},
        {"render shot.png", Op::Render, "shot.png", {}},
        {"dump", Op::Dump, "", {}},
        {"dump body/tops", Op::Dump, "body/tops", {}},
        {"locate brder/c_17", Op::Locate, "brder/c_17", {}},
        {"forget", Op::Forget, "", {}},
    };
    for (const auto& c : cases) {
        ParsedLine p = parse_line(c.text, 1);
        ASSERT_TRUE(p.ok()) << c.text << ": " << p.error;
        // ok() is also true for a skipped line, so the command is tested on its own before it is
        // dereferenced.
        ASSERT_TRUE(p.command) << c.text;
        EXPECT_EQ(p.command->op, c.op) << c.text;
        EXPECT_EQ(p.command->word, c.word) << c.text;
        // The vectors compare by count and exact value: "uniform 0 0.5 .999" must give three
        // numbers, the last the same double as 0.999.
        EXPECT_EQ(p.command->numbers, c.numbers) << c.text;
    }
}

TEST(Parser, ReadsWhatShowAndExpectTake) {
    // A single word such as calls names a quantity, while a path followed by a property gives
    // Quantity::Node.
    const struct {
        const char* text;
        Quantity quantity;
        const char* path;
        Property property;
        std::vector<std::string> expected;
    } cases[] = {
        {"show body/tops/dress_1 visible",
         Quantity::Node,
         "body/tops/dress_1",
         Property::Visible,
         {}},
        {"show /doll3 x", Quantity::Node, "/doll3", Property::X, {}},
        {"show body scale", Quantity::Node, "body", Property::Scale, {}},
        {"show calls", Quantity::Calls, "", Property::Visible, {}},
        {"expect body/lips frame = 3", Quantity::Node, "body/lips", Property::Frame, {"3"}},
        {"expect cl = 255 165 0", Quantity::Cl, "", Property::Visible, {"255", "165", "0"}},
        {"expect music = none", Quantity::Music, "", Property::Visible, {"none"}},
        {"expect calls =", Quantity::Calls, "", Property::Visible, {}},
        {"expect permission-requests = 2",
         Quantity::PermissionRequests,
         "",
         Property::Visible,
         {"2"}},
        {"expect pending-loads = 0", Quantity::PendingLoads, "", Property::Visible, {"0"}},
    };
    for (const auto& c : cases) {
        ParsedLine p = parse_line(c.text, 1);
        ASSERT_TRUE(p.ok()) << c.text << ": " << p.error;
        const What& w = p.command->what;
        EXPECT_EQ(w.quantity, c.quantity) << c.text;
        EXPECT_EQ(w.path, c.path) << c.text;
        // Only a node has a property; in the other rows Visible just fills the table and is not
        // compared.
        if (c.quantity == Quantity::Node) {
            EXPECT_EQ(w.property, c.property) << c.text;
        }
        // What follows the = stays text, one string a word: "cl = 255 165 0" gives three. "expect
        // calls =" gives none, which asks for an empty list rather than being an error.
        EXPECT_EQ(p.command->expected, c.expected) << c.text;
    }
}

// The number of words is checked before their values: "click 1" gets the usage, "click 1 y" has
// the right count and so gets the bad number. The uniform rows set the range: 0 and .999 are read
// by the test above, while 1 and -0.1 are refused.
TEST(Parser, BadLinesSayWhatIsWrong) {
    const struct {
        const char* text;
        const char* error;  // a part of the message
    } cases[] = {
        {"jump body", "unknown command 'jump'"},
        {"Tap body", "unknown command 'Tap'"},
        {"settle now", "usage is 'settle'"},
        {"tap", "usage is 'tap PATH'"},
        {"tap a b", "usage is 'tap PATH'"},
        {"click 1", "usage is 'click X Y'"},
        {"click 1 y", "bad number 'y'"},
        {"click 1 2px", "bad number '2px'"},
        {"click nan 2", "bad number 'nan'"},
        {"click inf 2", "bad number 'inf'"},
        {"uniform", "usage is 'uniform U ...'"},
        {"uniform 0.5 1", "bad number '1'"},
        {"uniform -0.1", "bad number '-0.1'"},
        {"permission yes", "bad status 'yes'"},
        {"answer unknown", "bad status 'unknown'"},
        {"render", "usage is 'render FILE'"},
        {"show", "usage is 'show WHAT'"},
        {"show colour", "unknown value 'colour'"},
        {"show body width", "unknown node property 'width'"},
        {"show body x y", "usage is 'show WHAT'"},
        {"expect screen doll10", "usage is 'expect WHAT = VALUE'"},
        {"expect = doll10", "usage is 'expect WHAT = VALUE'"},
        {"expect body height = 3", "unknown node property 'height'"},
        {"dump a b", "usage is 'dump [PATH]'"},
    };
    for (const auto& c : cases) {
        ParsedLine p = parse_line(c.text, 1);
        EXPECT_FALSE(p.ok()) << c.text;
        // Searching for a part leaves the message free to say more around it.
        EXPECT_NE(p.error.find(c.error), std::string::npos) << c.text << " -> " << p.error;
    }
}

// The text must be a number from end to end, so a trailing space, a leading + or a decimal comma
// gives no value, as does 1e999, which overflows a double.
TEST(Parser, NumberForms) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"210", 210},  {"-3", -3},       {"0.5", 0.5},  {".25", 0.25}, {"4.", 4},
        {"1e3", 1000}, {"2.5E-1", 0.25}, {"-0", 0},     {"", {}},      {"+1", {}},
        {"1,5", {}},   {"0x10", {}},     {"1e999", {}}, {"--1", {}},   {"1 ", {}},
    };
    // An empty optional differs from one holding 0, so a refused text cannot pass for zero. -0
    // equals 0 here, whichever sign the parser keeps.
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
