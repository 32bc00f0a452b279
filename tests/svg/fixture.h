/*
 * Finds and reads the fixture files as raw bytes and encodes bytes as base64, so that a test can
 * put an image inside a document.
 */
#pragma once
// Fixture files for the package reader's tests.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace svg_test {

inline std::filesystem::path fixture_dir() {
    return DOLLHOUSE_SVG_FIXTURES;
}

inline std::string read_fixture(const std::string& file) {
    std::ifstream in(fixture_dir() / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Bytes as base64, for data: images.
inline std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        // Missing bytes count as zero and their digits become '=': the single byte "M" gives v =
        // 0x4D0000 and the text "TQ==". The uint8_t cast keeps a negative char from setting the
        // higher bits.
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? uint8_t(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

}  // namespace svg_test
