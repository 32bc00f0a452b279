// A run drawn from its own document looks exactly as when drawn from the whole package.

#include "platform/svg/leaf_document.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/svg/rsvg_art.h"

namespace {

using platform::svg::LeafDocuments;
using platform::svg::RsvgArt;

// Side in pixels of the loaded art, the Cairo surface and the pixel buffers. The root element
// built in RunsLookAsInTheWholeDocument repeats it as a literal 120, so a change here needs the
// same change there.
constexpr int kSize = 120;

// The element `id` of `svg` drawn by librsvg into a kSize square.
std::vector<uint32_t> draw(const std::string& svg, const std::string& id) {
    std::string error;
    auto art = RsvgArt::load(svg, kSize, kSize, error);
    EXPECT_TRUE(art) << error;
    // Starts as 14,400 zeros, which is fully transparent: Cairo paints over what the memory
    // already holds, so leftovers would end up in the comparison.
    std::vector<uint32_t> pixels(kSize * kSize);
    // EXPECT_TRUE lets the function go on after a failed load, and art is dereferenced below.
    // ASSERT_TRUE cannot stand in for it, as it needs a function returning void.
    if (!art) return pixels;
    // The surface draws straight into the vector's memory, 480 bytes a row, so the vector must not
    // be resized while the surface lives.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                            CAIRO_FORMAT_ARGB32, kSize, kSize, kSize * 4);
    cairo_t* cr = cairo_create(surface);
    EXPECT_TRUE(art->render(cr, id));
    // The context holds a reference to the surface. Once both are released the surface is
    // finished, and the pixels can be read.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
}

struct Case {
    const char* what;
    const char* body;  // inside <svg>; the run to draw has id="run"
};

// In each case the run depends on something outside its own element: an ancestor, a style sheet or
// an element referred to by id. A copy of the run alone would lose it.
const Case kCases[] = {
    {"gradient taking its stops from another by href",
     R"svg(<defs><linearGradient id="stops"><stop offset="0" stop-color="red"/>
        <stop offset="1" stop-color="blue"/></linearGradient>
        <linearGradient id="g" href="#stops" x1="0" x2="1"/></defs>
        <g id="run"><rect width="100" height="100" fill="url(#g)"/></g>)svg"},
    {"ancestor's clip path, transform and opacity",
     R"svg(<clipPath id="c"><circle cx="50" cy="50" r="40"/></clipPath>
        <g clip-path="url(#c)" transform="translate(10 5) scale(0.8)" opacity="0.5">
          <rect width="30" height="30" fill="green"/>
          <g id="run"><rect width="100" height="100" fill="orange"/></g></g>)svg"},
    {"style sheet class whose fill refers to a pattern",
     R"svg(<style>.p { fill: url('#dots'); stroke: black }</style>
        <pattern id="dots" width="10" height="10" patternUnits="userSpaceOnUse">
          <circle cx="5" cy="5" r="3" fill="purple"/></pattern>
        <g id="run"><rect class="p" x="5" y="5" width="90" height="90"/></g>)svg"},
    {"use of a shape drawn elsewhere, and a mask",
     R"svg(<mask id="m"><rect width="60" height="120" fill="white"/></mask>
        <path id="shape" d="M10 10 L90 20 L50 90 Z" fill="teal"/>
        <g id="run" mask="url(#m)"><use href="#shape" x="5"/></g>)svg"},
    {"class sheets in cascade order, one reached through a gradient's stop",
     R"svg(<style>.a { fill: red } .s { stop-color: navy }</style><style>.a { fill: url(#g) }</style>
        <style>rect { stroke: black; stroke-width: 4 }</style>
        <linearGradient id="g"><stop class="s" offset="0"/><stop offset="1" stop-color="gold"/>
        </linearGradient>
        <g id="run"><rect class="a" x="10" y="10" width="80" height="80"/></g>)svg"},
};

// Each body is drawn twice by the same draw(), once from the full text and once from what
// text_for() returns for the run, and the pixels must match exactly, with no tolerance.
TEST(LeafDocument, RunsLookAsInTheWholeDocument) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string svg =
            std::string(
                R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120">)svg") +
            c.body + "</svg>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        const LeafDocuments documents(doc);
        // The string_view makes this a comparison of characters, not pointers. Nodes without an id
        // give an empty string and are passed over.
        const std::string own = documents.text_for(doc.find_node(
            [](pugi::xml_node n) { return std::string_view(n.attribute("id").value()) == "run"; }));
        const auto whole = draw(svg, "run");
        EXPECT_EQ(draw(own, "run"), whole);
        // Something was drawn at all, so the comparison means something.
        EXPECT_NE(whole, std::vector<uint32_t>(kSize * kSize));
    }
}

TEST(LeafDocument, HoldsNothingTheRunDoesNotUse) {
    pugi::xml_document doc;
    // A sheet whose rules name only classes no copied element has stays out too.
    ASSERT_TRUE(doc.load_string(R"svg(<svg xmlns="http://www.w3.org/2000/svg">
        <style>.far, g.far > rect.far { fill: red }</style>
        <defs><linearGradient id="used"/><linearGradient id="unused"/></defs>
        <g id="other"><rect id="big" width="9" height="9"/></g>
        <g id="parent" opacity="0.5"><circle id="sibling" r="3"/>
          <g id="run"><rect fill="url(#used)" width="5" height="5"/></g></g></svg>)svg"));
    const LeafDocuments documents(doc);
    const std::string own = documents.text_for(doc.find_node(
        [](pugi::xml_node n) { return std::string_view(n.attribute("id").value()) == "run"; }));
    // The quotes matter: a bare used would also be found in "unused" and in url(#used), so only
    // the quoted form shows that the gradient itself was copied.
    for (const char* kept : {"\"used\"", "\"parent\"", "opacity=\"0.5\"", "\"run\""}) {
        EXPECT_NE(own.find(kept), std::string::npos) << kept << " in " << own;
    }
    // Searched without quotes, so even a mention fails. The sibling shows that an ancestor is kept
    // without its other children.
    for (const char* left_out : {"unused", "other", "big", "sibling", ".far"}) {
        EXPECT_EQ(own.find(left_out), std::string::npos) << left_out << " in " << own;
    }
}

}  // namespace
