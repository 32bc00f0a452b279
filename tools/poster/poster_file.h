#pragma once
// The poster the browser build shows while a doll's art is still being decoded: her screen's first
// frame as a JPEG file, made when the site is built (dollhouse-poster). Right after the file's
// start-of-image marker comes one comment segment (FF FE, a two-byte big-endian length counting
// itself and the text, then the text) reading
//   dollhouse-poster 1 KEY WIDTH HEIGHT
// KEY: the package's key (platform/web/ink_box.h) as 16 lowercase hex digits, so a poster of an
// older package is never shown over a newer one; WIDTH HEIGHT: the document units the picture
// covers, as plain integers. The browser reads the same header in JavaScript: keep the two alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

struct PosterHeader {
    uint64_t key = 0;
    int width = 0, height = 0;
    friend bool operator==(const PosterHeader&, const PosterHeader&) = default;
};

// The comment's text for a header.
std::string header_text(const PosterHeader& header);

// The JPEG file with a comment segment holding `text` inserted right after its start-of-image
// marker. Empty when `jpeg` does not start with that marker or the text does not fit a segment.
std::vector<uint8_t> with_comment(const std::vector<uint8_t>& jpeg, std::string_view text);

// The header of a poster file: nothing unless the bytes start with the start-of-image marker
// followed directly by a whole comment segment whose text reads exactly as above.
std::optional<PosterHeader> read_poster_header(const std::vector<uint8_t>& bytes);

}  // namespace poster
