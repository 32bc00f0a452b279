#pragma once
// std::from_chars for reals, as the art's numbers are read. The browser build's C++ library
// (libc++ 14) has no floating-point from_chars, so there the same rules are kept with strtod:
// no leading space or '+', no hex, the C locale's decimal point.

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace platform::svg {

inline std::from_chars_result read_real(const char* first, const char* last, double& value) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
    auto refuse = [&] { return std::from_chars_result{first, std::errc::invalid_argument}; };
    if (first == last || *first == ' ' || *first == '\t' || *first == '\n' || *first == '\r' ||
        *first == '\f' || *first == '\v' || *first == '+') {
        return refuse();
    }
    const std::string text(first, last);  // strtod needs an end
    const char* digits = text.c_str() + (text[0] == '-' ? 1 : 0);
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        // from_chars reads the "0" alone
        value = text[0] == '-' ? -0.0 : 0.0;
        return {first + (digits - text.c_str()) + 1, std::errc{}};
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return refuse();
    value = v;
    return {first + (end - text.c_str()), std::errc{}};
#else
    return std::from_chars(first, last, value);
#endif
}

}  // namespace platform::svg
