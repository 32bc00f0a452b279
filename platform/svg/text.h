#pragma once
// Small pieces of reading SVG text, shared by the reader, the package rule and the copies made
// for librsvg.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/svg/real.h"

namespace platform::svg {

inline std::string_view trim(std::string_view s) {
    constexpr std::string_view spaces = " \t\r\n";
    const size_t first = s.find_first_not_of(spaces);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(spaces) - first + 1);
}

// A value as an error line shows it: quoted, and cut short when long.
inline std::string quoted(std::string_view value) {
    constexpr size_t kShown = 60;
    std::string out = "\"";
    out.append(value.substr(0, kShown));
    if (value.size() > kShown) out += "...";
    return out + "\"";
}

// The words of a list separated by spaces or commas.
inline std::vector<std::string_view> split_list(std::string_view s) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t start = s.find_first_not_of(" \t\r\n,", pos);
        if (start == std::string_view::npos) break;
        size_t end = s.find_first_of(" \t\r\n,", start);
        if (end == std::string_view::npos) end = s.size();
        out.push_back(s.substr(start, end - start));
        pos = end;
    }
    return out;
}

// The first `target` in `s` from `from` on that is not inside a quoted value ('...' or "..."),
// or npos.
inline size_t find_unquoted(std::string_view s, size_t from, char target) {
    char quote = 0;
    for (size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == target) {
            return i;
        }
    }
    return std::string_view::npos;
}

// href, xlink:href or any other prefix's href.
inline bool is_href(std::string_view attribute) {
    return attribute == "href" || attribute.ends_with(":href");
}

// The whole of `s` (spaces around it aside) as a number of type T;
// nullopt when anything else is there or a real number is not finite.
template <typename T>
std::optional<T> number_in(std::string_view s) {
    s = trim(s);
    T v{};
    std::from_chars_result read;
    if constexpr (std::is_floating_point_v<T>) {
        read = read_real(s.data(), s.data() + s.size(), v);
    } else {
        read = std::from_chars(s.data(), s.data() + s.size(), v);
    }
    auto [end, ec] = read;
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    return v;
}

}  // namespace platform::svg
