/*
 * Formats through std::to_chars with no precision given, so the locale plays no part.
 */
#include "platform/headless/number_format.h"

#include <charconv>

namespace platform {

std::string format_number(double value) {
    if (value == 0) value = 0;  // folds -0 into 0
    // The longest result, such as "-2.2250738585072014e-308", takes 24 characters.
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace platform
