/*
 * Ties a poster JPEG to its package through a comment segment of text, and reads that tie back.
 * The text is built from the header, then spliced in between the picture's first two bytes and the
 * rest; reading finds the segment at the same fixed place and splits its text word by word.
 * Reading is strict, so a header has one accepted spelling, and a refusal comes back as an empty
 * result.
 */
#include "tools/poster/poster_file.h"

#include <charconv>
#include <cstdio>

namespace poster {
namespace {

constexpr uint8_t kMarker = 0xff, kStartOfImage = 0xd8, kComment = 0xfe;
constexpr std::string_view kTag = "dollhouse-poster 1 ";
constexpr size_t kKeyDigits = 16;
// A segment's length field counts itself (two bytes) and its data, at most 0xffff in all.
constexpr size_t kMaxText = 0xffff - 2;

bool starts_with_image(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == kMarker && bytes[1] == kStartOfImage;
}

// The next space-ended word of `text`, or the rest when `last`; removed from `text`.
std::optional<std::string_view> take_word(std::string_view& text, bool last) {
    // A space at position 0 means an empty word, so doubled spaces are refused. With `last` the
    // whole rest is the word: in "640 480 9" the height word becomes "480 9", which read_size then
    // turns down.
    const size_t end = last ? text.size() : text.find(' ');
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(last ? end : end + 1);
    return word;
}

std::optional<uint64_t> read_key(std::string_view word) {
    if (word.size() != kKeyDigits) return std::nullopt;
    uint64_t key = 0;
    for (char c : word) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;  // upper case too: the writer never makes it
        // Sixteen digits of four bits fill the 64 exactly, so nothing is shifted out. "1f" at the
        // end adds 1, then 1 * 16 + 15 = 31.
        key = key << 4 | uint64_t(digit);
    }
    return key;
}

// A positive integer in plain decimal: digits only, no sign, no leading zero.
std::optional<int> read_size(std::string_view word) {
    if (word.empty() || word[0] == '0') return std::nullopt;
    // from_chars would accept a minus sign, so the digits are checked first; after that only a
    // value too large for int can fail.
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;  // too big
    return value;
}

}  // namespace

std::string header_text(const PosterHeader& header) {
    char key[kKeyDigits + 1];
    // Padded with zeros because read_key insists on 16 digits: key 0x1f is written as fourteen
    // zeros and "1f".
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(header.key));
    return std::string(kTag) + key + ' ' + std::to_string(header.width) + ' ' +
           std::to_string(header.height);
}

std::vector<uint8_t> with_comment(const std::vector<uint8_t>& jpeg, std::string_view text) {
    if (!starts_with_image(jpeg) || text.size() > kMaxText) return {};
    // A text of 300 bytes gives 302, written as the bytes 01 and 2e.
    const size_t length = text.size() + 2;
    std::vector<uint8_t> out;
    out.reserve(jpeg.size() + 2 + length);
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {kMarker, kComment, uint8_t(length >> 8), uint8_t(length & 0xff)});
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::optional<PosterHeader> read_poster_header(const std::vector<uint8_t>& bytes) {
    if (!starts_with_image(bytes) || bytes.size() < 6) return std::nullopt;
    if (bytes[2] != kMarker || bytes[3] != kComment) return std::nullopt;
    const size_t length = size_t(bytes[4]) << 8 | bytes[5];
    // The length counts from offset 4, so 4 + length is where the segment ends. Below 2, length -
    // 2 would wrap round to a huge size.
    if (length < 2 || 4 + length > bytes.size()) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()) + 6, length - 2);
    if (!text.starts_with(kTag)) return std::nullopt;
    text.remove_prefix(kTag.size());
    const auto key_word = take_word(text, false);
    // Each call shortens `text`, so the order matters. A missing word empties those after it, and
    // testing the last one covers all three.
    const auto width_word = key_word ? take_word(text, false) : std::nullopt;
    const auto height_word = width_word ? take_word(text, true) : std::nullopt;
    if (!height_word) return std::nullopt;
    const auto key = read_key(*key_word);
    const auto width = read_size(*width_word), height = read_size(*height_word);
    if (!key || !width || !height) return std::nullopt;
    return PosterHeader{*key, *width, *height};
}

}  // namespace poster
