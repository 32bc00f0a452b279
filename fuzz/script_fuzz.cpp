// Fuzz target: a script for dollhouse-script, line by line through the parser. Any bytes must
// come back as commands or as an error message, never as a crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/script/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int line = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view one = text.substr(0, end);
        (void)script::parse_line(one, ++line);
        // Numbers that parse are finite: the driver compares and prints them as such.
        if (auto number = script::parse_number(one); number && !std::isfinite(*number)) {
            __builtin_trap();
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return 0;
}
