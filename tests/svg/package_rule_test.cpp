// What a package may hold: the rule's limits, each at the edge that passes and the one refused.
// The issue-sized hostile packages are in the broken-content table (tests/broken/).
#include "platform/svg/package_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "platform/svg/parse.h"

namespace platform::svg {
namespace {

// Builds small SVG packages as text and checks them against the package rule, once with art that
// must pass and once with art that must be refused. The helpers each return a fragment, such as a
// filter in use, an inline image or nested labelled groups, and package() puts the fragment inside
// a 900 by 600 root that declares the xlink and inkscape prefixes. Both tests parse the finished
// text with pugixml and compare what rule_breach() returns, where an empty string means no breach.
// Refused packages also go through parse_package(), which must give the identical error.
std::string package(const std::string& inside) {
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
        xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="900" height="600">)svg" +
           inside + "</svg>";
}

// Puts count copies of the primitive in a single filter, then a rect that uses it. The id is "f"
// whatever the call, so repeating the result gives many filters with one id, which the filter
// count must still tell apart.
std::string filter_of(const std::string& primitive, int count = 1) {
    std::string f = R"svg(<filter id="f">)svg";
    for (int i = 0; i < count; ++i) f += primitive;
    return f + R"svg(</filter><rect width="9" height="9" filter="url(#f)"/>)svg";
}

std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// A base64 PNG header (signature and IHDR) declaring its size; nothing to decode behind it.
std::string png_header(uint32_t w, uint32_t h) {
    std::string b = "\x89PNG\r\n\x1a\n";
    // The length is passed because the bytes hold zeros, and a plain C string would end at the
    // first one. The four bytes before IHDR are the chunk length, 13.
    b += std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {w, h}) {
        // PNG stores sizes with the highest byte first: 4097 becomes 00 00 10 01.
        for (int shift = 24; shift >= 0; shift -= 8) b += char((v >> shift) & 0xff);
    }
    // The last five of the 13 IHDR bytes: 8 bits per channel, colour with alpha, then compression,
    // filter and interlace at 0. No checksum follows.
    b += std::string("\x08\x06\0\0\0", 5);
    return b;
}

// A JPEG header: an APP0 segment, then the start of frame with the size.
std::string jpeg_header(uint16_t w, uint16_t h) {
    std::string b = "\xff\xd8\xff\xe0";
    // The segment's length field, 0x0010, counts its own two bytes, so these 16 bytes are the
    // whole segment after its marker.
    b += std::string("\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 16);
    b += std::string("\xff\xc0\0\x11\x08", 5);
    // A JPEG frame header gives the height before the width, the reverse of PNG.
    for (uint16_t v : {h, w}) b += {char(v >> 8), char(v & 0xff)};
    return b + std::string("\x03\x01\x22\0", 4);
}

// The type is only what the data: reference claims. It is not worked out from the header, so JPEG
// callers must pass "image/jpeg" themselves.
std::string image(const std::string& header, const std::string& type = "image/png") {
    return R"svg(<image width="9" height="9" href="data:)svg" + type + ";base64," +
           svg_test::base64(header) + R"svg("/>)svg";
}

// The innermost path is levels * label_bytes plus a slash between each pair of labels. Seven
// labels of 128 give 902 bytes, within 1024; nine of 120 give 1088, over it.
std::string nested_labels(int levels, size_t label_bytes) {
    const std::string open = R"svg(<g inkscape:label=")svg" + std::string(label_bytes, 'a') + "\">";
    return repeated(open, levels) + R"svg(<rect width="9" height="9"/>)svg" +
           repeated("</g>", levels);
}

TEST(PackageRule, WhatTheArtUsesPassesWithRoomToSpare) {
    // Several rows sit exactly on a limit: four 2048 by 2048 images make 16777216 pixels in all.
    // The style sheet, 341 rules of 12 bytes, comes to 4092 of the 4096 allowed.
    const std::string kept[] = {
        // The art's own elements, many clip paths and gradients, and the colour offsets.
        repeated(R"svg(<clipPath id="c"><circle r="5"/></clipPath>)svg", 500) +
            repeated(R"svg(<linearGradient><stop offset="0"/></linearGradient>
                <radialGradient><stop offset="1"/></radialGradient>)svg",
                     500) +
            R"svg(<g inkscape:label="top" data-tint="10 -20 30"><ellipse rx="4" ry="3"/>
                <path d="M0 0h9v9z" clip-path="url(#c)"/></g>)svg",
        filter_of(R"svg(<feConvolveMatrix order="7 7" kernelMatrix="1"/>)svg"),
        filter_of(R"svg(<feConvolveMatrix kernelMatrix=")svg" + repeated("1 ", 49) + "\"/>"),
        filter_of(R"svg(<feTurbulence numOctaves="8"/>)svg", 16),
        filter_of(R"svg(<feGaussianBlur stdDeviation="56 56"/><feMorphology radius="16"/>)svg"),
        repeated(filter_of("<feOffset/>"), 64),
        image(png_header(2048, 2048)) + image(png_header(2048, 2048)) +
            image(jpeg_header(2048, 2048), "image/jpeg") + image(png_header(2048, 2048)),
        image(png_header(9, 9)) + R"svg(<image href="elsewhere.png"/>)svg",
        "<style>" + repeated(".a{fill:red}", 341) + "</style>",
        nested_labels(7, 128),
    };
    for (const std::string& inside : kept) {
        const std::string svg = package(inside);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        // Only the start of the fragment is printed on failure, as some rows run to many
        // kilobytes.
        EXPECT_EQ(rule_breach(doc, "inkscape:label", 900), "") << inside.substr(0, 200);
    }
}

TEST(PackageRule, RefusesWithOneLineNamingTheElementAndTheLimit) {
    struct Case {
        std::string inside, error;
    };
    // Totals are tested as well as single items: the fifth 2048 by 2048 image breaks the sum
    // though each one passes alone, and style sheets of 3000 and 1097 bytes add up to 4097. The
    // largest PNG size squared still fits in 64 unsigned bits, but in 32 bits it would wrap to 1
    // and pass. Elements are named without their prefix, so svg:pattern is reported as <pattern>.
    const Case cases[] = {
        {filter_of(R"svg(<feConvolveMatrix order="3 8"/>)svg"),
         "<feConvolveMatrix> order=\"3 8\": the limit is 7"},
        // librsvg aborts on a kernel this long.
        {filter_of(R"svg(<feConvolveMatrix kernelMatrix=")svg" + repeated("0 ", 400) + "\"/>"),
         "<feConvolveMatrix> kernelMatrix of 400 numbers: the limit is 49"},
        {filter_of(R"svg(<feTurbulence numOctaves="9"/>)svg"),
         "<feTurbulence> numOctaves=\"9\": the limit is 8"},
        {filter_of(R"svg(<feTurbulence numOctaves="lots"/>)svg"),
         "<feTurbulence> numOctaves=\"lots\": the limit is 8"},
        {filter_of(R"svg(<feGaussianBlur stdDeviation="1 57"/>)svg"),
         "<feGaussianBlur> stdDeviation=\"1 57\": the limit is 56"},
        {filter_of(R"svg(<feDropShadow stdDeviation="-1"/>)svg"),
         "<feDropShadow> stdDeviation=\"-1\": the limit is 56"},
        {filter_of(R"svg(<feMorphology radius="17"/>)svg"),
         "<feMorphology> radius=\"17\": the limit is 16"},
        {filter_of("<feOffset/>", 17), "<filter> of 17 primitives: the limit is 16"},
        {repeated(filter_of("<feOffset/>"), 65), "more than 64 <filter> elements"},
        {R"svg(<filter id="f"><feImage href="#x"/></filter>)svg",
         "<feImage> is not allowed: it draws other art inside a filter"},
        {R"svg(<defs><svg:pattern xmlns:svg="http://www.w3.org/2000/svg"/></defs>)svg",
         "<pattern> is not allowed: it draws its content again in every tile"},
        {image(png_header(4097, 1024)),
         "<image> of 4097 x 1024 pixels: the limit is 4194304 pixels"},
        {image(jpeg_header(65535, 65535), "image/jpeg"),
         "<image> of 65535 x 65535 pixels: the limit is 4194304 pixels"},
        // The largest size a PNG header can declare: its pixel count must not wrap around.
        {image(png_header(4294967295u, 4294967295u)),
         "<image> of 4294967295 x 4294967295 pixels: the limit is 4194304 pixels"},
        {image(png_header(4294967295u, 1)),
         "<image> of 4294967295 x 1 pixels: the limit is 4194304 pixels"},
        {repeated(image(png_header(2048, 2048)), 5),
         "<image> of 2048 x 2048 pixels: inline images over 16777216 pixels in all"},
        {image("GIF89a\x01\0\x01\0", "image/gif"),
         "<image>: an inline image must be a base64 PNG or JPEG"},
        {R"svg(<image href="data:image/svg+xml,%3Csvg/%3E"/>)svg",
         "<image>: an inline image must be a base64 PNG or JPEG"},
        {R"svg(<use xlink:href=" DATA:image/svg+xml;base64,AAAA"/>)svg",
         "<use>: a data: reference is not allowed here"},
        {R"svg(<rect style="fill: url( 'data:image/svg+xml,x#p')"/>)svg",
         "<rect> style: url(data:...) is not allowed"},
        {R"svg(<style>rect { mask: url(data:image/svg+xml;base64,AA==) }</style>)svg",
         "<style>: url(data:...) is not allowed"},
        {"<style>" + std::string(3000, 'x') + "</style><style>" + std::string(1097, 'x') +
             "</style>",
         "<style>: style sheets of 4097 bytes or more: the limit is 4096"},
        {nested_labels(1, 129),
         "<g>: a label of 129 bytes \"" + std::string(60, 'a') + "...\": the limit is 128"},
        {nested_labels(9, 120),
         "<g> \"" + std::string(60, 'a') + "...\": a node path of 1088 bytes: the limit is 1024"},
    };
    for (const Case& c : cases) {
        const std::string svg = package(c.inside);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str())) << c.inside.substr(0, 200);
        // The whole line is compared, so rewording a message in the rule means changing it here
        // too.
        EXPECT_EQ(rule_breach(doc, "inkscape:label", 900), c.error) << c.inside.substr(0, 200);
        // The reader refuses with the same line.
        EXPECT_EQ(parse_package(svg, "doll1").error, c.error);
    }
}

}  // namespace
}  // namespace platform::svg
