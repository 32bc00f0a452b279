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

std::string two_bytes(uint16_t v) {
    return {char(v >> 8), char(v & 0xff)};
}

// A JPEG start of frame declaring a size: three components.
std::string jpeg_frame(uint16_t w, uint16_t h) {
    return std::string("\xff\xc0\0\x11\x08", 5) + two_bytes(h) + two_bytes(w) +
           std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
}

// A JPEG segment with a length: `marker`, then `body`.
std::string jpeg_segment(char marker, const std::string& body) {
    return std::string("\xff") + marker + two_bytes(uint16_t(body.size() + 2)) + body;
}

const std::string kJfif = jpeg_segment('\xe0', std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));

// A JPEG header: an APP0 segment, then the start of frame with the size.
std::string jpeg_header(uint16_t w, uint16_t h) {
    return "\xff\xd8" + kJfif + jpeg_frame(w, h);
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

// A chain of `count` elements, each drawing or lending the one before: `make(i)` is link i,
// naming "#l{i-1}".
template <typename Make>
std::string chain(int count, Make make) {
    std::string out = R"svg(<defs><rect id="l0" width="9" height="9"/>)svg";
    for (int i = 1; i <= count; ++i) out += make(i, "l" + std::to_string(i - 1));
    return out + "</defs>";
}

std::string use_link(int i, const std::string& before) {
    return R"svg(<g id="l)svg" + std::to_string(i) + R"svg("><use href="#)svg" + before +
           R"svg("/></g>)svg";
}

std::string mask_link(int i, const std::string& before) {
    return R"svg(<mask id="l)svg" + std::to_string(i) + R"svg("><rect width="9" height="9"
        fill="#fff" mask="url(#)svg" +
           before + R"svg()"/></mask>)svg";
}

std::string gradient_link(int i, const std::string& before) {
    return R"svg(<linearGradient id="l)svg" + std::to_string(i) + R"svg(" href="#)svg" + before +
           R"svg("/>)svg";
}

TEST(PackageRule, WhatTheArtUsesPassesWithRoomToSpare) {
    const std::string kept[] = {
        // The art's own elements, many clip paths and gradients, and the colour offsets.
        repeated(R"svg(<clipPath id="c"><circle r="5"/></clipPath>)svg", 500) +
            repeated(R"svg(<linearGradient x1="0" y1="0" x2="1" y2="0"><stop offset="0"
                stop-color="#fff" stop-opacity="0.5"/></linearGradient>
                <radialGradient><stop offset="1"/></radialGradient>)svg",
                     500) +
            R"svg(<g inkscape:label="top" data-tint="10 -20 30" data-clip="1" style="display:none"
                clip-path="url(#c)" transform="translate(1 2)"><ellipse rx="4" ry="3"
                opacity="0.5"/><path d="M0 0h9v9z" clip-path="url(#c)" fill="#123" stroke="#000"
                stroke-width="1.8" stroke-opacity="0.7" stroke-linecap="round"
                stroke-linejoin="round" stroke-dasharray="3 2" fill-rule="evenodd"/>
                <rect x="1" y="1" width="2" height="2" rx="1"/><circle cx="1" cy="1" r="1"/>
                </g>)svg",
        // References nested as deep as allowed, each kind.
        chain(7, use_link) + R"svg(<use href="#l7"/>)svg",
        chain(7, mask_link) + R"svg(<rect width="9" height="9" mask="url(#l7)"/>)svg",
        chain(8, gradient_link),
        image(png_header(2048, 2048)) + image(png_header(2048, 2048)) +
            image(jpeg_header(2048, 2048), "image/jpeg") + image(png_header(2048, 2048)),
        image(png_header(9, 9)) + R"svg(<image href="elsewhere.png"/>)svg",
        "<style>" + repeated(".a{fill:red}", 64) + "</style>",
        R"svg(<style>/* the forms allowed */ @import "x.css"; rect, *.a, #b, g.c > rect.d, g rect
            { fill: url(#g); stroke: none !important }</style>)svg",
        "<text x=\"1\">" + std::string(1000, 'a') + "<tspan dy=\"1\">" + std::string(24, 'b') +
            "</tspan></text>",
        nested_labels(7, 128),
        "<path d=\"M0 0" + repeated("l1 1", 16382) + "z\"/>",
    };
    for (const std::string& inside : kept) {
        const std::string svg = package(inside);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str()));
        EXPECT_EQ(rule_breach(doc, "inkscape:label"), "") << inside.substr(0, 200);
    }
}

TEST(PackageRule, RefusesWithOneLineNamingTheElementAndTheLimit) {
    struct Case {
        std::string inside, error;
    };
    const Case cases[] = {
        // Nothing but what the art is made of.
        {R"svg(<filter id="f"><feMorphology radius="16"/></filter>)svg",
         "<filter> is not allowed: the game's art uses no such element"},
        {R"svg(<defs><svg:pattern xmlns:svg="http://www.w3.org/2000/svg"/></defs>)svg",
         "<pattern> is not allowed: the game's art uses no such element"},
        {R"svg(<marker/>)svg", "<marker> is not allowed: the game's art uses no such element"},
        {R"svg(<foreignObject/>)svg",
         "<foreignObject> is not allowed: the game's art uses no such element"},
        {R"svg(<rect onclick="x()"/>)svg", "<rect>: the attribute \"onclick\" is not allowed"},
        {"<path d=\"M0 0" + repeated("l1 1", 16383) + "z\"/>",
         "<path> d of 65537 bytes: the limit is 65536"},
        {R"svg(<rect d="M0 0"/>)svg", "<rect>: the attribute \"d\" is not allowed"},
        {R"svg(<g ev:onclick="x()" xmlns:ev="http://www.w3.org/2001/xml-events"/>)svg",
         "<g>: the attribute \"ev:onclick\" is not allowed"},
        {R"svg(<rect style="fill: red; marker-start: url(#m)"/>)svg",
         "<rect> style: the property \"marker-start\" is not allowed"},
        // References: how deep, how many, and never round.
        {chain(8, use_link) + R"svg(<use href="#l8"/>)svg",
         "<use>: references nested deeper than 8 levels (a use, clip path, mask or gradient "
         "naming one that names another...)"},
        {chain(8, mask_link) + R"svg(<rect width="9" height="9" mask="url(#l8)"/>)svg",
         "<rect>: references nested deeper than 8 levels (a use, clip path, mask or gradient "
         "naming one that names another...)"},
        {chain(9, gradient_link),
         "<linearGradient>: references nested deeper than 8 levels (a use, clip path, mask or "
         "gradient naming one that names another...)"},
        {R"svg(<g id="a"><use href="#a"/></g>)svg", "<use>: a reference that leads back to itself"},
        // Five levels of ten uses each: a hundred thousand elements drawn from 50 written.
        {chain(5,
               [](int i, const std::string& before) {
                   return R"svg(<g id="l)svg" + std::to_string(i) + "\">" +
                          repeated(R"svg(<use href="#)svg" + before + "\"/>", 10) + "</g>";
               }) +
             R"svg(<use href="#l5"/>)svg",
         "references bring in more than 4096 elements beyond those written, counting each "
         "every time it is used"},
        {repeated(R"svg(<use href="#x"/>)svg", 1025), "more than 1024 <use> elements"},
        {R"svg(<mask id="m"/>)svg" + repeated(R"svg(<rect mask="url(#m)"/>)svg", 65),
         "more than 64 masks drawn, counting each every time it is used"},
        // A mask whose content is masked draws two masks every time it is used.
        {R"svg(<mask id="n"/><mask id="m"><rect mask="url(#n)"/></mask>)svg" +
             repeated(R"svg(<rect mask="url(#m)"/>)svg", 33),
         "more than 64 masks drawn, counting each every time it is used"},
        // Text and style sheets.
        {"<text>" + std::string(1025, 'a') + "</text>",
         "<text>: text of 1025 bytes or more: the limit is 1024"},
        {R"svg(<style>rect:nth-last-child(2n) { fill: red }</style>)svg",
         "<style>: the selector \"rect:nth-last-child(2n)\" is not allowed: only names, classes "
         "and ids joined by ' ' or '>' are allowed"},
        {R"svg(<style>rect[x] { fill: red }</style>)svg",
         "<style>: the selector \"rect[x]\" is not allowed: only names, classes and ids joined by "
         "' ' or '>' are allowed"},
        {R"svg(<style>g + rect { fill: red }</style>)svg",
         "<style>: the selector \"g + rect\" is not allowed: only names, classes and ids joined "
         "by ' ' or '>' are allowed"},
        {R"svg(<style>g g g rect { fill: red }</style>)svg",
         "<style>: the selector \"g g g rect\" of 4 names: the limit is 3"},
        {"<style>" + repeated(".a{fill:red}", 65) + "</style>", "<style>: more than 64 selectors"},
        {R"svg(<style>@media print { rect { fill: red } }</style>)svg",
         "<style>: \"@media\" rules are not allowed"},
        {R"svg(<style>rect { mask: url(#m) }</style>)svg",
         "<style>: mask is not allowed in a style sheet (a rule may give it to every element)"},
        {R"svg(<style>rect { -webkit-thing: 1 }</style>)svg",
         "<style>: the property \"-webkit-thing\" is not allowed"},
        // Images.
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
        // The decoder goes by the type named: a JPEG named a PNG is not read as a JPEG.
        {image(jpeg_header(9, 9), "image/png"),
         "<image>: an inline image must be a base64 PNG or JPEG"},
        {R"svg(<image href="data:image/svg+xml,%3Csvg/%3E"/>)svg",
         "<image>: an inline image must be a base64 PNG or JPEG"},
        {R"svg(<use xlink:href=" DATA:image/svg+xml;base64,AAAA"/>)svg",
         "<use>: a data: reference is not allowed here"},
        {R"svg(<rect style="fill: url( 'data:image/svg+xml,x#p')"/>)svg",
         "<rect> style: url(data:...) is not allowed"},
        {R"svg(<style>rect { fill: url(data:image/svg+xml;base64,AA==) }</style>)svg",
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
        EXPECT_EQ(rule_breach(doc, "inkscape:label"), c.error) << c.inside.substr(0, 200);
        // The reader refuses with the same line.
        EXPECT_EQ(parse_package(svg, "doll1").error, c.error);
    }
}

// The size a JPEG declares is its first real start of frame: the markers are walked from the
// start of image by their lengths, as the decoder walks them, so a frame inside another segment
// is never taken for the image's own.
TEST(PackageRule, AJpegSizeIsReadFromItsOwnFrameOnly) {
    const std::string soi = "\xff\xd8";
    const std::string big = jpeg_frame(16000, 16000), small = jpeg_frame(64, 64);
    struct Case {
        const char* what;
        std::string bytes;
        int64_t width, height;  // 0: not a JPEG
    };
    const Case cases[] = {
        {"APP0, then the frame", soi + kJfif + small, 64, 64},
        {"fill bytes before a marker", soi + "\xff\xff" + kJfif.substr(1) + small, 64, 64},
        {"a progressive frame after tables",
         soi + jpeg_segment('\xdb', std::string(65, 1)) + "\xff\xc2" + small.substr(2), 64, 64},
        {"a small frame inside APP1, the real one after it",
         soi + jpeg_segment('\xe1', "Exif" + small) + big, 16000, 16000},
        // The decoder skips FF 00 and reads on to the APP1 and the real frame; a walk taking 00
        // for a marker with a length would land on the small frame inside the APP1.
        {"stuffing before APP1",
         soi + std::string("\xff\0\0\x04", 4) + jpeg_segment('\xe1', "Ex" + small) + big, 0, 0},
        {"stray bytes where a marker must be", soi + "junk" + small, 0, 0},
        {"no frame before the scan", soi + kJfif + jpeg_segment('\xda', "x") + small, 0, 0},
        {"the end of image before any frame", soi + "\xff\xd9" + small, 0, 0},
        {"no frame at all", soi + kJfif, 0, 0},
        {"a segment longer than the file", soi + std::string("\xff\xe1\xff\xff", 4) + small, 0, 0},
        {"a frame cut short", soi + big.substr(0, 9), 0, 0},
        {"a frame of no rows", soi + jpeg_frame(64, 0), 0, 0},
    };
    for (const Case& c : cases) {
        int64_t w = 0, h = 0;
        const ImageKind kind = declared_image_size(c.bytes, w, h);
        EXPECT_EQ(kind, c.width ? ImageKind::jpeg : ImageKind::none) << c.what;
        if (c.width) {
            EXPECT_EQ(std::pair(w, h), std::pair(c.width, c.height)) << c.what;
        }
    }
    // A PNG's size is its first chunk, a whole IHDR of 13 bytes.
    int64_t w = 0, h = 0;
    EXPECT_EQ(declared_image_size(png_header(7, 5), w, h), ImageKind::png);
    EXPECT_EQ(std::pair(w, h), std::pair(int64_t(7), int64_t(5)));
    std::string other_chunk = png_header(7, 5);
    other_chunk.replace(12, 4, "tEXt");
    std::string long_ihdr = png_header(7, 5);
    long_ihdr[11] = 14;
    for (const std::string& bad : {other_chunk, long_ihdr, png_header(7, 5).substr(0, 20)}) {
        EXPECT_EQ(declared_image_size(bad, w, h), ImageKind::none);
    }
}

}  // namespace
}  // namespace platform::svg
