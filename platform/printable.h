#pragma once
// Outside text (a script line, a file name) as an error line may show it: every byte that is not
// printable ASCII becomes \xNN, so an escape sequence in the input reaches no terminal.

#include <string>
#include <string_view>

namespace platform {

std::string printable(std::string_view text);

}  // namespace platform
