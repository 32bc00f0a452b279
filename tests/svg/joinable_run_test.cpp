// A run's document made ready to share the browser's one image with other runs of its doll
// (platform/web/joinable_run.h): its ids its own, every reference following them, its root
// drawing nested as it draws alone, and no group left that changes nothing.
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
