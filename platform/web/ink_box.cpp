/*
 * Writes and reads a small text file of boxes, one per line, under a first line that ties them to
 * one package's bytes. Writer and reader build that first line with the same function, from the
 * package's key and the number of boxes, so a file with another key or count is refused. Reading
 * gives the whole list or nothing.
 */
#include "platform/web/ink_box.h"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/svg/real.h"

namespace platform::web {
namespace {

constexpr std::string_view kFormat = "dollhouse-ink 1";
// A doll has about 210 runs, some 4 KB of boxes; a file past this is not one of ours.
constexpr size_t kMaxFileBytes = size_t(4) << 20;

// Splits off the next space-separated field of `line`.
std::string_view field(std::string_view& line) {
    const size_t end = line.find(' ');
    const std::string_view f = line.substr(0, end);
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);
    return f;
}

// The number must take up the whole field: "1.5x", an empty field (two spaces in a row) and an
// infinity all give nullopt.
std::optional<double> finite_number(std::string_view f) {
    double v = 0;
    const auto [end, error] = svg::read_real(f.data(), f.data() + f.size(), v);
    if (f.empty() || error != std::errc{} || end != f.data() + f.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<InkBox> box_line(std::string_view line) {
    double v[4];
    for (double& n : v) {
        const auto number = finite_number(field(line));
        if (!number) return std::nullopt;
        n = *number;
    }
    // A fifth field would still be left here, and fails the line.
    if (!line.empty()) return std::nullopt;
    return InkBox{v[0], v[1], v[2], v[3]};
}

// Key 0x1f with 2 runs gives "dollhouse-ink 1 000000000000001f 2".
std::string first_line(uint64_t key, size_t runs) {
    char line[64];
    std::snprintf(line, sizeof line, " %016llx %zu", static_cast<unsigned long long>(key), runs);
    return std::string(kFormat) + line;
}

}  // namespace

// 64-bit FNV-1a; the product wraps. Any change here makes files already written unreadable.
uint64_t package_key(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // Where char is signed, a byte above 127 would otherwise sign-extend and flip the high
        // bits too.
        h ^= uint8_t(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string ink_file_text(uint64_t key, const std::vector<InkBox>& boxes) {
    std::string out = first_line(key, boxes.size()) + '\n';
    for (const InkBox& b : boxes) {
        char line[128];
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g\n", b.x0, b.y0, b.x1, b.y1);
        out += line;
    }
    return out;
}

std::optional<std::vector<InkBox>> read_ink_file(std::string_view text, uint64_t key) {
    if (text.size() > kMaxFileBytes) return std::nullopt;
    const size_t first_end = text.find('\n');
    if (first_end == std::string_view::npos) return std::nullopt;
    const std::string_view first = text.substr(0, first_end);
    text.remove_prefix(first_end + 1);
    std::vector<InkBox> boxes;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // every line ends
        const auto box = box_line(text.substr(0, end));
        if (!box) return std::nullopt;
        boxes.push_back(*box);
        text.remove_prefix(end + 1);
    }
    // Checked last, as the count is known only now. A count of 0 with no lines gives an empty
    // list, not nullopt.
    if (first != first_line(key, boxes.size())) return std::nullopt;
    return boxes;
}

}  // namespace platform::web
