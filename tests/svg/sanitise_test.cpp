// The text edits that keep librsvg's copy of a package from pointing outside it. librsvg gets no
// base file as well, so these are the second of two locks; each must hold by itself.
#include "platform/svg/sanitise.h"

#include <gtest/gtest.h>

#include <sstream>

namespace platform::svg {
namespace {

TEST(Sanitise, OnlyReferencesInsideTheDocumentAreLocal) {
    for (const char* local :
         {"#a", " #a", "'#a'", "\"#grad\"", "data:image/png;base64,AAAA", "DATA:image/png,x"}) {
        EXPECT_TRUE(is_local_reference(local)) << local;
    }
    // A fragment does not make a reference local: 'x.svg#a' names another file before its #. The
    // empty string and a bare "data" without its colon count as external too.
    for (const char* external : {"a.png", "../a.png", "/elsewhere/a.png", "file:///elsewhere/a.png",
                                 "http://example.com/a.svg#x", "'x.svg#a'", "", "data"}) {
        EXPECT_FALSE(is_local_reference(external)) << external;
    }
}

TEST(Sanitise, ExternalUrlsBecomeNone) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The fallback after a dropped url, such as red, stays in place. In the quoted case the first
    // ")" belongs to the file name; ending there would leave .svg#f") behind. A url( that is never
    // closed is dropped up to the end of the text.
    const Case cases[] = {
        {"url(#g)", "url(#g)"},
        {"fill:url(other.svg#g) red", "fill:none red"},
        {"fill:URL( 'file:///x.svg#g' );stroke:url(#s)", "fill:none;stroke:url(#s)"},
        {"filter:url(\"a).svg#f\")", "filter:none"},
        {"mask:url(data:image/svg+xml;base64,AA==)", "mask:url(data:image/svg+xml;base64,AA==)"},
        {"fill:url(x.svg", "fill:none"},
        {"no urls here", "no urls here"},
    };
    for (const Case& c : cases) EXPECT_EQ(drop_external_urls(c.in), c.out) << c.in;
}

TEST(Sanitise, ImportRulesAreRemoved) {
    // Each rule goes together with its semicolon, in either letter case, while the spaces around
    // it remain.
    EXPECT_EQ(drop_imports("@import url(a.css); rect{fill:red} @IMPORT 'b.css';"),
              " rect{fill:red} ");
    // With no semicolon, the rule runs to the end of the text.
    EXPECT_EQ(drop_imports("@import url(a.css)"), "");
}

TEST(Sanitise, DocumentLosesEveryExternalReference) {
    pugi::xml_document doc;
    // Default parsing discards text nodes that are only whitespace, so the line breaks between
    // these elements are missing from the expected output.
    ASSERT_TRUE(doc.load_string(R"svg(<svg xml:base="file:///elsewhere/">
        <style>@import "x.css"; rect { fill: url(y.svg#p) }</style>
        <image href="a.png"/><image xlink:href="file:///a.png"/><use href="#keep"/>
        <xi:include href="b.svg"/><rect fill="url(c.svg#g)" filter="url(#f)"/></svg>)svg"));
    // Edits the tree in place: elements stay, even xi:include, and lose only the offending
    // attribute, while paint values turn into none.
    drop_external_references(doc);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(out.str(),
              "<svg><style> rect { fill: none }</style><image/><image/><use href=\"#keep\"/>"
              "<xi:include/><rect fill=\"none\" filter=\"url(#f)\"/></svg>");
}

}  // namespace
}  // namespace platform::svg
