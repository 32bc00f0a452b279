#pragma once
// Fixture files for the package reader's tests.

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

}  // namespace svg_test
