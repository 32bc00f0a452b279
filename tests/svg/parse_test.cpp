// The node tree a package becomes, and the error lines of packages that are refused.
#include "platform/svg/parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "fixture.h"

namespace platform {
namespace {

// Checks what parse_package() makes of SVG text: a tree of nodes with names, transforms, clips,
// visibility and tints, or a single error line. The fixture tests read one shared file,
// structure.svg, and look nodes up by path. The remaining tests mostly build their input in place,
// to cover the root's size, namespace prefixes, refused packages and starting tints.
// package_size(), which sees only the beginning of a file, is held to the size that the full read
// reports.
class StructureTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests can use result.root
    // without checking it.
    void SetUp() override {
        result = parse_package(svg_test::read_fixture("structure.svg"), "doll5");
        ASSERT_TRUE(result.ok()) << result.error;
    }
    // A missing path is recorded as a failure and the root is returned in its place, so the
    // calling test goes on without following a null pointer.
    Node& at(const char* path) {
        Node* n = result.root->find(path);
        EXPECT_NE(n, nullptr) << path;
        return n ? *n : *result.root;
    }
    // Nodes returned by at() are references into this tree and must not outlive it. Each test gets
    // its own fixture object and so its own parse.
    LoadResult result;
};

TEST_F(StructureTest, RootCarriesTheInfo) {
    EXPECT_EQ(result.info.name, "doll5");
    EXPECT_EQ(result.info.profile, 5);
    EXPECT_EQ(result.info.width, 900);
    EXPECT_EQ(result.info.height, 600);
    EXPECT_FALSE(result.root->is_named());
    EXPECT_TRUE(result.error.empty());
}

TEST_F(StructureTest, LabelledElementsAreNamedNodesInDocumentOrder) {
    std::vector<std::string> names;
    for (Node* n : result.root->named_children()) names.push_back(n->name());
    EXPECT_EQ(names, (std::vector<std::string>{"backs", "body", "brder", "_on"}));
    // A name may repeat deeper down; labels inside <defs> are not nodes.
    EXPECT_NE(result.root->find("body/body"), nullptr);
    // This label sits inside <defs>, so it must not become a node.
    EXPECT_EQ(result.root->find("ghost"), nullptr);
    // The path leaves out the node it is measured from, so it can be handed back to that node's
    // find().
    EXPECT_EQ(at("body/socks/socks_2").path_from(*result.root), "body/socks/socks_2");
}

TEST_F(StructureTest, DrawingRunsKeepStackingOrderWithLabelledChildren) {
    // body: path, <body>, <lips>, unlabelled group holding socks, rect.
    const auto& kids = at("body").children();
    // Fatal on purpose: the lines below index up to kids[4].
    ASSERT_EQ(kids.size(), 5u);
    EXPECT_TRUE(kids[0]->drawing() && !kids[0]->is_named());
    EXPECT_EQ(kids[1]->name(), "body");
    EXPECT_EQ(kids[2]->name(), "lips");
    // An unlabelled group holding a labelled node cannot be folded into a drawing run. It becomes
    // a nameless node of its own and keeps its transform.
    EXPECT_FALSE(kids[3]->is_named());
    EXPECT_EQ(kids[3]->x(), 5);  // the unlabelled group's own transform
    EXPECT_EQ(kids[3]->children().at(0)->name(), "socks");
    EXPECT_TRUE(kids[4]->drawing() && !kids[4]->is_named());
    // The root's own drawing comes first; a run of only <defs> makes no leaf.
    const auto& top = result.root->children();
    EXPECT_TRUE(top.front()->drawing());
    EXPECT_EQ(top.back()->name(), "_on");
}

TEST_F(StructureTest, ClipsHaveNumberedAnonymousFrames) {
    Node& lips = at("body/lips");
    EXPECT_TRUE(lips.is_clip());
    // Frame numbers may have gaps, so a child's index is not its frame number: children()[1] is
    // frame 3 and children()[2] is frame 100.
    EXPECT_EQ(lips.frame_numbers(), (std::vector<int>{1, 3, 100}));
    EXPECT_EQ(lips.frame(), 1);
    for (const auto& f : lips.children()) EXPECT_FALSE(f->is_named());
    EXPECT_EQ(lips.children()[1]->y(), 5);
    EXPECT_TRUE(lips.children()[2]->children().empty());  // frame 100 is empty
    EXPECT_FALSE(at("body").is_clip());
}

TEST_F(StructureTest, DisplayNoneGivesInitialVisibility) {
    EXPECT_FALSE(at("body/socks").visible());          // attribute
    EXPECT_FALSE(at("body/socks/socks_1").visible());  // style
    // socks_2 counts as visible although its parent socks is hidden: visible() reports a node's
    // own state, not whether it shows on screen.
    EXPECT_TRUE(at("body/socks/socks_2").visible());
    EXPECT_TRUE(at("body").visible());
}

TEST_F(StructureTest, TransformsGivePositionAndScale) {
    struct Case {
        const char* path;
        double x, y, sx, sy;
    };
    // A negative scale is kept as a mirror, as "_on" shows with -1 across, and a node without a
    // transform gets position 0 and scale 1.
    for (const Case& c : {Case{"body", 450, 120, 1.5, 2}, Case{"brder", 10, 20, 1, 1},
                          Case{"_on", 0, 0, -1, 1}, Case{"backs", 0, 0, 1, 1}}) {
        Node& n = at(c.path);
        EXPECT_EQ(n.x(), c.x) << c.path;
        EXPECT_EQ(n.y(), c.y) << c.path;
        EXPECT_EQ(n.scale_x(), c.sx) << c.path;
        EXPECT_EQ(n.scale_y(), c.sy) << c.path;
    }
    // A labelled shape is a node whose own drawing is itself.
    ASSERT_EQ(at("_on").children().size(), 1u);
    EXPECT_TRUE(at("_on").children()[0]->drawing());
}

// The viewBox is 450 by 300 on a 900 by 600 page, so the scale is 2 both ways. Its left edge, -10,
// must land at 0, which puts the root at x = 10 * 2 = 20.
TEST(PackageRoot, ViewBoxBecomesTheRootTransform) {
    auto r = parse_package(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="900" height="600" viewBox="-10 0 450 300"/>)svg",
        "menu");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.info.profile, 0);
    EXPECT_EQ(r.root->scale_x(), 2);
    EXPECT_EQ(r.root->scale_y(), 2);
    EXPECT_EQ(r.root->x(), 20);

    // With no width or height, the viewBox supplies the size.
    auto sized = parse_package(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 200"/>)svg", "menu");
    ASSERT_TRUE(sized.ok()) << sized.error;
    EXPECT_EQ(sized.info.width, 300);
    EXPECT_EQ(sized.info.height, 200);
}

// The window is sized from the start of the menu's file before it is read: that start must give
// the size the whole read gives, or nothing, never another.
TEST(PackageRoot, SizeFromTheStartOfTheFileIsTheReadsOrNone) {
    struct Case {
        const char* head;
        std::optional<std::pair<double, double>> size;
    };
    // The rows with no size are a tag cut short, a DOCTYPE, a root that is not svg, a negative
    // width, an unclosed comment and empty input. A '>' inside a quoted attribute must not be
    // taken for the end of the tag.
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="600">)", {{1200, 600}}},
        {"<?xml version=\"1.0\"?>\n<!-- art -->\n<svg width=\"90px\" height=\"60\"><g>",
         {{90, 60}}},
        {R"(<svg viewBox="0 0 300 200"/>)", {{300, 200}}},
        {R"(<svg:svg xmlns:svg="http://www.w3.org/2000/svg" width="5" height="4">)", {{5, 4}}},
        {R"(<svg data-note="a > b" width="8" height="2">)", {{8, 2}}},
        {R"(<svg width="1200" height="6)", std::nullopt},                    // cut inside the tag
        {"<!DOCTYPE svg>\n<svg width=\"10\" height=\"10\">", std::nullopt},  // read for it
        {R"(<html width="10" height="10">)", std::nullopt},
        {R"(<svg width="-3" height="10">)", std::nullopt},
        {"<?xml version=\"1.0\"?><!-- cut", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto size = package_size(c.head);
        // Fatal, since the lines below read c.size whenever a size was returned.
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.head;
        if (!size) continue;
        EXPECT_EQ(size->width, c.size->first) << c.head;
        EXPECT_EQ(size->height, c.size->second) << c.head;
    }
    // Every start of a real package says its size or nothing.
    const std::string whole = svg_test::read_fixture("structure.svg");
    const LoadResult read = parse_package(whole, "doll5");
    ASSERT_TRUE(read.ok()) << read.error;
    bool said = false;
    // Starts with an empty head and moves on byte by byte, so cuts fall inside names, quotes and
    // numbers. A width cut from 900 to 90 would be caught here.
    for (size_t cut = 0; cut <= std::min<size_t>(whole.size(), 2000); ++cut) {
        const auto size = package_size(std::string_view(whole).substr(0, cut));
        if (!size) continue;
        said = true;
        EXPECT_EQ(size->width, read.info.width) << "cut at " << cut;
        EXPECT_EQ(size->height, read.info.height) << "cut at " << cut;
    }
    // Without this, a package_size() that never answered would pass the loop above.
    EXPECT_TRUE(said);
}

// Labels are found through the namespace address, not the usual spelling of the prefix.
TEST(PackageRoot, AnotherPrefixForInkscapesNamespaceStillNamesNodes) {
    auto r = parse_package(R"svg(<svg xmlns="http://www.w3.org/2000/svg"
        xmlns:ink="http://www.inkscape.org/namespaces/inkscape" width="10" height="10">
        <g ink:label="body"/></svg>)svg",
                           "doll1");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NE(r.root->find("body"), nullptr);
}

// A strict namespace-aware parser would reject prefixes that are never declared. The label must
// still name its node, and the rect must still be drawn, which its raster width of 4 proves.
TEST(PackageRoot, UndeclaredPrefixesAreStillRead) {
    auto r = parse_package(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
        <g inkscape:label="body" sodipodi:type="x"><rect width="4" height="4"/></g></svg>)svg",
                           "doll1");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_NE(r.root->find("body"), nullptr);
    EXPECT_EQ(r.root->find("body")->children().at(0)->drawing()->raster(1, 1)->width, 4);
}

// root_attrs goes straight after the height attribute, so it must start with a space.
std::string svg_with(const std::string& inside, const std::string& root_attrs = "") {
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="90" height="60")svg" +
           root_attrs + ">" + inside + "</svg>";
}

// Opens all the groups before closing any, so depth is the real nesting, with the root <svg>
// adding one more level.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<g>";
    for (int i = 0; i < depth; ++i) s += "</g>";
    return s;
}

// Labelled shapes, each a node with its own drawing leaf.
std::string labelled_shapes(int count) {
    // Every shape carries the same label, so sibling nodes here share one name.
    std::string s;
    for (int i = 0; i < count; ++i) s += R"svg(<rect inkscape:label="r" width="1" height="1"/>)svg";
    return s;
}

// Each entity from b to f repeats the one before it twenty times, so one &f; stands for 20^5, or
// 3.2 million, copies of a, and the text asks for four. The expected error names the declaration
// itself, not the size of the expanded text.
const char* const kEntityBomb = R"svg(<?xml version="1.0"?>
<!DOCTYPE svg [
  <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
  <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
  <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
  <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
]>
<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><text>&f;&f;&f;&f;</text></svg>)svg";

TEST(PackageErrors, RefusedWithOneClearLine) {
    struct Case {
        std::string input;
        std::string error;  // the whole line, or its start when `prefix`
        // Set for rows whose message ends in text not spelled out here, such as the XML parser's
        // own wording.
        bool prefix = false;
    };
    // Some rows also fix the order of checks. The oversized input is all spaces, yet must be
    // reported as too large and not as empty. The 4000-byte style sheet is under the 4096 limit
    // for a package, but copied into 300 runs it makes 1200000 bytes, over 1 MiB. Node errors
    // begin with the full path, as in body/arm, and an unlabelled group is described in words.
    const Case cases[] = {
        {"", "empty package"},
        {" \n\t ", "empty package"},
        {"just some words", "not an SVG document"},
        {"\x89PNG\r\n\x1a\n", "not an SVG document"},
        {"<svg width='9' height='9'><g></svg>", "malformed SVG: line 1: Start-end tags mismatch"},
        {"<html><body/></html>", "not an SVG document (the root element is <html>)"},
        {"<svg width='9' height='9'>\n<g>\n<rect/>\n</svg>", "malformed SVG: line 4: ", true},
        {"<svg width='9' height='9'>\n<g>\n<rect", "malformed SVG: line 3: ", true},
        {kEntityBomb, "entity declarations are not allowed (<!ENTITY> in the DOCTYPE)"},
        {svg_with(nested(300)), "elements nested deeper than 256 levels"},
        {std::string(kMaxPackageBytes + 1, ' '), "package too large: ", true},
        {svg_with(labelled_shapes(8000)),
         "too costly to draw: 8000 runs of drawing over 16001 elements"},
        // A style sheet for every element goes into every run's document: bounded in all.
        {svg_with("<style>" + std::string(4000, 'x') + "</style>" + labelled_shapes(300)),
         "too costly to draw: the runs' documents pass 16 MiB, or the style sheets in them 1 MiB"},
        {"<svg xmlns='http://www.w3.org/2000/svg'/>",
         "the root <svg> needs a positive width and height in px, or a viewBox"},
        {svg_with("", " viewBox='0 0 0 10'"), "the root's viewBox \"0 0 0 10\" is not", true},
        {svg_with("", " data-profile='6'"),
         "data-profile must be a whole number from 1 to 5, got \"6\""},
        {svg_with("", " data-profile='two'"),
         "data-profile must be a whole number from 1 to 5, got \"two\""},
        {svg_with(
             R"svg(<g inkscape:label="body"><g inkscape:label="arm" transform="rotate(30)"/></g>)svg"),
         "body/arm: a node may only be moved and scaled, not rotated or skewed (transform "
         "\"rotate(30)\")"},
        {svg_with(R"svg(<g inkscape:label="body" transform="skewX(10)"/>)svg"),
         "body: a node may only be moved and scaled", true},
        {svg_with(R"svg(<g transform="matrix(0 1 -1 0 0 0)"><g inkscape:label="x"/></g>)svg"),
         "an unlabelled <g>: a node may only be moved and scaled", true},
        {svg_with(R"svg(<g inkscape:label="body" transform="translate(1 2"/>)svg"),
         "body: bad transform \"translate(1 2\""},
        {svg_with(R"svg(<g inkscape:label="body" transform="scale(0)"/>)svg"),
         "body: zero scale in transform \"scale(0)\""},
        {svg_with(R"svg(<g inkscape:label="lips" data-clip=""><g data-frame="0"/></g>)svg"),
         "lips: bad frame number \"0\""},
        {svg_with(
             R"svg(<g inkscape:label="lips" data-clip=""><g data-frame="2"/><g data-frame="2"/></g>)svg"),
         "lips: frame 2 appears twice"},
        {svg_with(R"svg(<g inkscape:label="lips" data-clip=""><g data-frame="1"/><rect/></g>)svg"),
         "lips: a clip holds only frames (data-frame=\"N\"), found <rect>"},
        {svg_with(
             R"svg(<g inkscape:label="a"><g inkscape:label="lips" data-clip=""><g data-frame="1" transform="rotate(5)"/></g></g>)svg"),
         "a/lips frame 1: a node may only be moved and scaled", true},
        {svg_with(R"svg(<rect inkscape:label="lips" data-clip=""/>)svg"),
         "lips: a clip must be a group of frames"},
    };
    for (const Case& c : cases) {
        // Keeps failure output short, as one input is longer than kMaxPackageBytes.
        const std::string shown = c.input.substr(0, 120);
        LoadResult r = parse_package(c.input, "doll1");
        EXPECT_FALSE(r.ok()) << shown;
        // Checked for prefix rows too, where a line break further on would otherwise go unseen.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        if (c.prefix) {
            // An error shorter than the expected start also fails, because substr() then returns
            // all of it and the two differ.
            EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << shown;
        } else {
            EXPECT_EQ(r.error, c.error) << shown;
        }
    }
}

// data-tint gives a labelled node its starting colour offsets; a bad value refuses the package
// with one line naming the node.
TEST(PackageTint, DataTintIsTheStartingTintOfALabelledNode) {
    // Offsets may be separated by commas or spaces, with space around them. The tint on the
    // unlabelled rect is out of place but does not refuse the package.
    LoadResult r = parse_package(svg_with(R"svg(<g inkscape:label="body" data-tint="-180 0 255">
        <g inkscape:label="lips" data-clip="" data-tint=" 12, -3, 7 "><g data-frame="1"/></g>
        <g inkscape:label="head"/><rect width="9" height="9" data-tint="9 9 9"/></g>)svg"),
                                 "doll1");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.root->find("body")->tint(), (ColourOffsets{-180, 0, 255}));
    EXPECT_EQ(r.root->find("body/lips")->tint(), (ColourOffsets{12, -3, 7}));
    // A tint is not copied down: head has none of its own and stays at zero although body is
    // tinted.
    EXPECT_TRUE(r.root->find("body/head")->tint().is_zero());
    // Covers too few and too many numbers, one past each end of the range, a fraction, a word and
    // a plus sign. An empty attribute is refused as well, though leaving it out is fine.
    for (const char* bad :
         {"1 2", "1 2 3 4", "256 0 0", "0 -256 0", "1.5 0 0", "red", "", "+1 0 0"}) {
        const std::string text = svg_with(
            std::string(R"svg(<g inkscape:label="body"><g inkscape:label="skin" data-tint=")svg") +
            bad + "\"/></g>");
        LoadResult refused = parse_package(text, "doll1");
        EXPECT_EQ(refused.error, std::string("body/skin: data-tint must be three whole offsets "
                                             "from -255 to 255, got \"") +
                                     bad + "\"")
            << bad;
    }
}

TEST(PackageErrors, EveryTruncationIsReadOrRefusedNeverCrashes) {
    const std::string whole = svg_test::read_fixture("structure.svg");
    // Every cut ends before the closing '>' of </svg>.
    const size_t end = whole.rfind("</svg>") + 5;
    // Tries one cut in seven, beginning with empty input.
    for (size_t cut = 0; cut < end; cut += 7) {
        // The view is not ended by a zero byte: the rest of the file follows it in memory. A
        // parser that ignored the length would read on, find a whole document and fail the check
        // below.
        LoadResult r = parse_package(std::string_view(whole).substr(0, cut), "doll5");
        EXPECT_FALSE(r.ok()) << "cut at " << cut;
        EXPECT_FALSE(r.error.empty()) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace platform
