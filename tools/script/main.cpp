// dollhouse-script: plays the real game on the headless platform from a script of commands.
// The manual is docs/script.md.
#include <iostream>
#include <string>
#include <vector>

#include "tools/script/runner.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return script::run_command_line(args, DOLLHOUSE_CONTENT_DIR, std::cin, std::cout, std::cerr);
}
