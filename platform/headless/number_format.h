#pragma once
// Numbers as the script driver and the call log print them: the shortest text that reads back as
// the same double ("210", "0.5", "4.05", "1e-07"); negative zero prints as "0".

#include <string>

namespace platform {

std::string format_number(double value);

}  // namespace platform
