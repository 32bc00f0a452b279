// A run's document made ready to share the browser's one image with other runs of its doll
// (platform/web/joinable_run.h): its ids its own, every reference following them, its root
// drawing nested as it draws alone, no group left that changes nothing, and neighbouring shapes of
// one paint drawn as one path.
#include "platform/web/joinable_run.h"

#include <gtest/gtest.h>

#include "platform/svg/leaf_document.h"

#include <string>
#include <vector>

namespace {

using platform::web::make_joinable;

struct Case {
    const char* what;
    const char* document;
    const char* joined;  // nullptr: the document stays alone, unchanged
};

const Case kCases[] = {
    {"ids and every kind of reference to them follow the prefix",
     R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="900" height="600">)x"
     R"x(<defs><clipPath id="c"><rect width="5" height="5"/></clipPath><linearGradient id="g"/></defs>)x"
     R"x(<g id="dh-run-8" clip-path="url(#c)"><path fill="url( '#g' )" style="stroke:url(#g);opacity:.5"/>)x"
     R"x(<use href="#g"/><use xlink:href="#c"/><use href="other.svg#c"/></g></svg>)x",
     R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="900" height="600">)x"
     R"x(<defs><clipPath id="r7-c"><rect width="5" height="5"/></clipPath><linearGradient id="r7-g"/></defs>)x"
     R"x(<g id="r7-dh-run-8" clip-path="url(#r7-c)"><path fill="url( '#r7-g' )" style="stroke:url(#r7-g);opacity:.5"/>)x"
     R"x(<use href="#r7-g"/><use xlink:href="#r7-c"/><use href="other.svg#c"/></g></svg>)x"},
    {"a reference to an id the run lacks stays one that reaches nothing of another run",
     R"x(<svg width="900" height="600"><path fill="url(#gone)"/></svg>)x",
     R"x(<svg width="900" height="600"><path fill="url(#r7-gone)"/></svg>)x"},
    {"the root's x and y go, its size is the viewport's in numbers",
     R"x(<svg x="10" y="20" width="100%" viewBox="0 0 900 600"><text xml:space="preserve"> a </text></svg>)x",
     R"x(<svg width="900" viewBox="0 0 900 600" height="600"><text xml:space="preserve"> a </text></svg>)x"},
    {"groups that change nothing about what they hold go: none but the editor's and the game's "
     "attributes, or an id nothing refers to",
     R"x(<svg xmlns:inkscape="i" width="900" height="600" data-profile="2"><g inkscape:label="body")x"
     R"x( transform="scale(2)"><g inkscape:label="hair" data-tint="1 2 3"><g data-frame="1">)x"
     R"x(<g id="dh-run-3"><path d="M0 0"/><g><rect/></g></g></g></g></g></svg>)x",
     R"x(<svg xmlns:inkscape="i" width="900" height="600" data-profile="2"><g inkscape:label="body")x"
     R"x( transform="scale(2)"><path d="M0 0"/><rect/></g></svg>)x"},
    {"a group kept: one referred to, one inside a switch or a clip path",
     R"x(<svg width="900" height="600"><g id="a"><path/></g><use href="#a"/><g id="b"><path/></g>)x"
     R"x(<g style="fill:url(#b)"/><switch><g><rect/></g><rect/></switch>)x"
     R"x(<clipPath id="c"><g><rect/></g></clipPath></svg>)x",
     R"x(<svg width="900" height="600"><g id="r7-a"><path/></g><use href="#r7-a"/><g id="r7-b"><path/></g>)x"
     R"x(<g style="fill:url(#r7-b)"/><switch><g><rect/></g><rect/></switch>)x"
     R"x(<clipPath id="r7-c"><g><rect/></g></clipPath></svg>)x"},
    {"a style sheet applies to the whole document it is in: alone",
     R"x(<svg width="900" height="600"><style>#a{fill:red}</style><path id="a"/></svg>)x", nullptr},
    {"not a document", "<svg", nullptr},
    {"not an svg root", R"x(<html width="900" height="600"/>)x", nullptr},
};

// Sibling shapes of one paint merged into one path where that draws the same pixels
// (platform/web/merged_shapes.h); each body is a run's content, in a root of the viewport's size
// unless it has a root of its own.
struct Merge {
    const char* what;
    const char* body;
    const char* merged;  // nullptr: the document comes out as it went in
};

const Merge kMerges[] = {
    {"sibling shapes of one paint, apart, become one path in their order",
     R"x(<circle cx="10" cy="10" r="2" fill="red"/><circle cx="30" cy="10" r="3" fill="red"/>)x",
     R"x(<svg width="900" height="600"><path fill="red" d="M12 10A2 2 0 0 1 10 12A2 2 0 0 1 8 10A2 2 )x"
     R"x(0 0 1 10 8A2 2 0 0 1 12 10Z M33 10A3 3 0 0 1 30 13A3 3 0 0 1 27 10A3 3 0 0 1 30 7A3 3 0 0 1 )x"
     R"x(33 10Z"/></svg>)x"},
    {"each kind of shape as its own outline: rectangles (rounded with one radius or two), an "
     "ellipse, a line, polylines, a path's own data",
     R"x(<rect x="0" y="0" width="4" height="3" fill="red"/><rect x="10" y="0" width="4" height="6" r)x"
     R"x(x="1" fill="red"/><rect x="20" y="0" width="4" height="6" ry="3" fill="red"/><ellipse cx="40)x"
     R"x(" cy="5" rx="3" ry="2" fill="red"/><line x1="50" y1="0" x2="52" y2="4" fill="red"/><polyline)x"
     R"x( points="60,0 62,4 64,0" fill="red"/><polygon points="70 0 72 4 74 0" fill="red"/><path d=" )x"
     R"x(M80 0 l2 4 z " fill="red"/>)x",
     R"x(<svg width="900" height="600"><path fill="red" d="M0 0H4V3H0Z M11 0H13A1 1 0 0 1 14 1V5A1 1 )x"
     R"x(0 0 1 13 6H11A1 1 0 0 1 10 5V1A1 1 0 0 1 11 0Z M22 0H22A2 3 0 0 1 24 3V3A2 3 0 0 1 22 6H22A2)x"
     R"x( 3 0 0 1 20 3V3A2 3 0 0 1 22 0Z M43 5A3 2 0 0 1 40 7A3 2 0 0 1 37 5A3 2 0 0 1 40 3A3 2 0 0 1)x"
     R"x( 43 5Z M50 0L52 4 M60 0L62 4L64 0 M70 0L72 4L74 0Z M80 0 l2 4 z"/></svg>)x"},
    {"shapes nearer each other than the gap stay apart",
     R"x(<circle cx="10" cy="10" r="2" fill="red"/><circle cx="15.9" cy="10" r="2" fill="red"/>)x",
     nullptr},
    {"the gap is in the viewport's units: a root drawn at twice its view's size merges them",
     R"x(<svg width="900" height="600" viewBox="0 0 450 300"><circle cx="10" cy="10" r="2" fill="red")x"
     R"x(/><circle cx="15.9" cy="10" r="2" fill="red"/></svg>)x",
     R"x(<svg width="900" height="600" viewBox="0 0 450 300"><path fill="red" d="M12 10A2 2 0 0 1 10 )x"
     R"x(12A2 2 0 0 1 8 10A2 2 0 0 1 10 8A2 2 0 0 1 12 10Z M17.9 10A2 2 0 0 1 15.9 12A2 2 0 0 1 13.9 )x"
     R"x(10A2 2 0 0 1 15.9 8A2 2 0 0 1 17.9 10Z"/></svg>)x"},
    {"a stroke widens a shape by half its width times the miter limit, or a square cap's corner",
     R"x(<circle cx="10" cy="10" r="2" fill="red" stroke="#000" stroke-width="1"/><circle cx="20" cy=)x"
     R"x("10" r="2" fill="red" stroke="#000" stroke-width="1"/><circle cx="40" cy="10" r="2" fill="re)x"
     R"x(d" stroke="#000" stroke-width="1" stroke-linejoin="round"/><circle cx="50" cy="10" r="2" fil)x"
     R"x(l="red" stroke="#000" stroke-width="1" stroke-linejoin="round"/>)x",
     R"x(<svg width="900" height="600"><path fill="red" stroke="#000" stroke-width="1" d="M12 10A2 2 )x"
     R"x(0 0 1 10 12A2 2 0 0 1 8 10A2 2 0 0 1 10 8A2 2 0 0 1 12 10Z M22 10A2 2 0 0 1 20 12A2 2 0 0 1 )x"
     R"x(18 10A2 2 0 0 1 20 8A2 2 0 0 1 22 10Z"/><path fill="red" stroke="#000" stroke-width="1" stro)x"
     R"x(ke-linejoin="round" d="M42 10A2 2 0 0 1 40 12A2 2 0 0 1 38 10A2 2 0 0 1 40 8A2 2 0 0 1 42 10)x"
     R"x(Z M52 10A2 2 0 0 1 50 12A2 2 0 0 1 48 10A2 2 0 0 1 50 8A2 2 0 0 1 52 10Z"/></svg>)x"},
    {"an inherited stroke widens it as well",
     R"x(<g stroke="#000" stroke-width="4" transform="translate(5 0)"><circle cx="10" cy="10" r="2"/>)x"
     R"x(<circle cx="26" cy="10" r="2"/></g>)x",
     nullptr},
    {"a shape with an id stays",
     R"x(<circle id="a" cx="10" cy="10" r="2" fill="red"/><circle cx="30" cy="10" r="2" fill="red"/>)x",
     nullptr},
    {"a shape of another paint or presentation stays",
     R"x(<circle cx="10" cy="10" r="2" fill="red"/><circle cx="30" cy="10" r="2" fill="blue"/><circle)x"
     R"x( cx="50" cy="10" r="2" fill="red" opacity=".5"/>)x",
     nullptr},
    {"a paint that refers to anything stays, inherited or its own (a bounding-box gradient would "
     "stretch)",
     R"x(<defs><linearGradient id="g"/></defs><circle cx="10" cy="10" r="2" fill="url(#g)"/><circle c)x"
     R"x(x="30" cy="10" r="2" fill="url(#g)"/><g fill="url(#g)"><circle cx="10" cy="10" r="2"/><circl)x"
     R"x(e cx="30" cy="10" r="2"/></g>)x",
     nullptr},
    {"shapes with the same transform merge, keeping it",
     R"x(<circle cx="10" cy="10" r="2" fill="red" transform="scale(2)"/><circle cx="30" cy="10" r="2")x"
     R"x( fill="red" transform="scale(2)"/><circle cx="50" cy="10" r="2" fill="red"/>)x",
     R"x(<svg width="900" height="600"><path fill="red" transform="scale(2)" d="M12 10A2 2 0 0 1 10 1)x"
     R"x(2A2 2 0 0 1 8 10A2 2 0 0 1 10 8A2 2 0 0 1 12 10Z M32 10A2 2 0 0 1 30 12A2 2 0 0 1 28 10A2 2 )x"
     R"x(0 0 1 30 8A2 2 0 0 1 32 10Z"/><circle cx="50" cy="10" r="2" fill="red"/></svg>)x"},
    {"a shape moves back past shapes it keeps apart from, and not past one it meets",
     R"x(<circle cx="10" cy="10" r="2" fill="red"/><rect x="20" y="0" width="5" height="5" fill="blue)x"
     R"x("/><circle cx="40" cy="10" r="2" fill="red"/><circle cx="22" cy="3" r="2" fill="red"/>)x",
     R"x(<svg width="900" height="600"><path fill="red" d="M12 10A2 2 0 0 1 10 12A2 2 0 0 1 8 10A2 2 )x"
     R"x(0 0 1 10 8A2 2 0 0 1 12 10Z M42 10A2 2 0 0 1 40 12A2 2 0 0 1 38 10A2 2 0 0 1 40 8A2 2 0 0 1 )x"
     R"x(42 10Z"/><rect x="20" y="0" width="5" height="5" fill="blue"/><circle cx="22" cy="3" r="2" f)x"
     R"x(ill="red"/></svg>)x"},
    {"anything that is not a known shape keeps the shapes on either side of it apart",
     R"x(<circle cx="10" cy="10" r="2" fill="red"/><use href="#x"/><circle cx="40" cy="10" r="2" fill)x"
     R"x(="red"/><text x="1">a</text><circle cx="70" cy="10" r="2" fill="red"/>)x",
     nullptr},
    {"an attribute not known here leaves the shape as it is: style, markers, vector-effect",
     R"x(<circle cx="10" cy="10" r="2" fill="red" style="fill:blue"/><circle cx="30" cy="10" r="2" fi)x"
     R"x(ll="red" style="fill:blue"/><path d="M0 0L5 5" marker-end="url(#m)"/><path d="M10 0L15 5" ma)x"
     R"x(rker-end="url(#m)"/><circle cx="50" cy="10" r="2" vector-effect="non-scaling-stroke"/><circl)x"
     R"x(e cx="70" cy="10" r="2" vector-effect="non-scaling-stroke"/>)x",
     nullptr},
    {"dashes restart at each subpath: only shapes whose path starts where they do merge",
     R"x(<circle cx="10" cy="10" r="2" stroke="red" stroke-dasharray="1 1"/><circle cx="30" cy="10" r)x"
     R"x(="2" stroke="red" stroke-dasharray="1 1"/><path d="M40 0h5" stroke="red" stroke-dasharray="1)x"
     R"x( 1"/><path d="M60 0h5" stroke="red" stroke-dasharray="1 1"/>)x",
     R"x(<svg width="900" height="600"><circle cx="10" cy="10" r="2" stroke="red" stroke-dasharray="1)x"
     R"x( 1"/><circle cx="30" cy="10" r="2" stroke="red" stroke-dasharray="1 1"/><path stroke="red" s)x"
     R"x(troke-dasharray="1 1" d="M40 0h5 M60 0h5"/></svg>)x"},
    {"path data that starts relative or that the browser would stop at keeps its place",
     R"x(<path d="m0 0 l5 5"/><path d="M10 0 L15 5"/><path d="M20 0 L25"/><path d="M30 0 L35 5"/><pat)x"
     R"x(h d="M40 0 L45 5 1e"/>)x",
     nullptr},
    {"a group something refers to keeps its shapes; a clipped, translucent or shown one merges "
     "them",
     R"x(<g id="u"><circle cx="10" cy="10" r="2"/><circle cx="30" cy="10" r="2"/></g><use href="#u" t)x"
     R"x(ransform="scale(.1)"/><g clip-path="url(#c)" opacity=".5" style="display:inline"><circle cx=)x"
     R"x("10" cy="10" r="2"/><circle cx="30" cy="10" r="2"/></g>)x",
     R"x(<svg width="900" height="600"><g id="u"><circle cx="10" cy="10" r="2"/><circle cx="30" cy="1)x"
     R"x(0" r="2"/></g><use href="#u" transform="scale(.1)"/><g clip-path="url(#c)" opacity=".5" styl)x"
     R"x(e="display:inline"><path d="M12 10A2 2 0 0 1 10 12A2 2 0 0 1 8 10A2 2 0 0 1 10 8A2 2 0 0 1 1)x"
     R"x(2 10Z M32 10A2 2 0 0 1 30 12A2 2 0 0 1 28 10A2 2 0 0 1 30 8A2 2 0 0 1 32 10Z"/></g></svg>)x"},
    {"shapes that draw nothing stay as they are",
     R"x(<rect x="0" y="0" width="0" height="5"/><rect x="10" y="0" width="5" height="5"/><circle cx=)x"
     R"x("30" cy="10" r="0"/><ellipse cx="50" cy="10" rx="2"/><rect x="60" y="0" width="5" height="5")x"
     R"x(/>)x",
     nullptr},
};

// With the package's prefix, definitions every run copies alike are taken out to be shared; one
// that refers to anything, holds an id, sits elsewhere or whose id the document repeats stays.
TEST(JoinableRun, SharesThePackagesDefinitions) {
    const char* document =
        R"x(<svg width="900" height="600"><defs><linearGradient id="g"><stop offset="1"/></linearGradient>)x"
        R"x(<linearGradient id="h" href="#g"/><clipPath id="k"><rect id="q"/></clipPath>)x"
        R"x(<clipPath id="twice"/></defs><defs id="d"><filter id="f"/></defs><path id="twice"/>)x"
        R"x(<path fill="url(#g)" stroke="url(#h)" clip-path="url(#twice)" filter="url(#f)"/></svg>)x";
    const auto run = make_joinable(document, "r7-", 900, 600, "p2-");
    EXPECT_EQ(
        run.text,
        R"x(<svg width="900" height="600"><defs><linearGradient id="r7-h" href="#p2-g"/>)x"
        R"x(<clipPath id="r7-k"><rect id="r7-q"/></clipPath><clipPath id="r7-twice"/></defs>)x"
        R"x(<defs id="r7-d"><filter id="r7-f"/></defs><path id="r7-twice"/>)x"
        R"x(<path fill="url(#p2-g)" stroke="url(#r7-h)" clip-path="url(#r7-twice)" filter="url(#r7-f)"/></svg>)x");
    EXPECT_EQ(run.shared,
              std::vector<std::string>{
                  R"x(<linearGradient id="p2-g"><stop offset="1"/></linearGradient>)x"});
    // A defs emptied by it goes.
    const auto alone = make_joinable(
        R"x(<svg width="900" height="600"><defs><clipPath id="c"/></defs><g clip-path="url(#c)"/></svg>)x",
        "r7-", 900, 600, "p2-");
    EXPECT_EQ(alone.text, R"x(<svg width="900" height="600"><g clip-path="url(#p2-c)"/></svg>)x");
    // A root that its content inherits from shares nothing: outside it, a definition would not.
    const auto inherits = make_joinable(
        R"x(<svg width="900" height="600" color="red"><defs><clipPath id="c"/></defs></svg>)x",
        "r7-", 900, 600, "p2-");
    EXPECT_TRUE(inherits.shared.empty());
}

TEST(JoinableRun, MakesTheRunsIdsItsOwn) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto run = make_joinable(c.document, "r7-", 900, 600);
        EXPECT_EQ(run.joinable, c.joined != nullptr);
        EXPECT_EQ(run.text, c.joined ? c.joined : c.document);
    }
}

TEST(JoinableRun, MergesShapesThatDrawTheSame) {
    for (const Merge& c : kMerges) {
        SCOPED_TRACE(c.what);
        const std::string body = c.body;
        const std::string document =
            body.starts_with("<svg") ? body : R"(<svg width="900" height="600">)" + body + "</svg>";
        EXPECT_EQ(make_joinable(document, "", 900, 600).text, c.merged ? c.merged : document);
    }
}

}  // namespace

// The game makes each run's document joinable on the reader's own copy, in place: it must come
// out as from the copy's text, and a document that stays alone must come out unchanged, even
// where its ids are met before its style sheet.
TEST(JoinableRun, OnTheReadersCopyAsOnItsText) {
    const char* package =
        R"x(<svg xmlns="http://www.w3.org/2000/svg" width="900" height="600">)x"
        R"x(<defs><style>.k{fill:red}</style><linearGradient id="g"/>)x"
        R"x(<clipPath id="c"><rect width="5" height="5"/></clipPath></defs>)x"
        R"x(<g id="w1" clip-path="url(#c)"><path fill="url(#g)"/> <path/></g>)x"
        R"x(<g id="parts"><rect id="r" width="5" height="5"/></g>)x"
        R"x(<g id="w2" class="k"><use href="#r"/><path fill="url(#g)"/></g></svg>)x";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(package, pugi::parse_default | pugi::parse_ws_pcdata));
    const platform::svg::LeafDocuments documents(doc);
    for (const auto& [id, joinable] : {std::pair{"w1", true}, std::pair{"w2", false}}) {
        SCOPED_TRACE(id);
        const pugi::xml_node leaf = doc.find_node(
            [&](pugi::xml_node n) { return std::string_view(n.attribute("id").value()) == id; });
        const std::string text = documents.text_for(leaf);
        pugi::xml_document copy;
        documents.copy_for(leaf, copy);
        const auto in_place = make_joinable(copy, "r7-", 900, 600);
        EXPECT_EQ(in_place.joinable, joinable);
        EXPECT_EQ(in_place.text, make_joinable(text, "r7-", 900, 600).text);
        if (!joinable) {
            EXPECT_EQ(in_place.text, text);
        }
    }
}
