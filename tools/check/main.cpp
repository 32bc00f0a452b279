// dollhouse-check PACKAGE...
// Checks screen packages and the menu's art against the nodes the game looks up. Prints one line
// per problem on stdout, "FILE: PATH: what is wrong", and exits 1; prints nothing and exits 0 when
// every package is sound; exits 2 on a usage error or a file it cannot read. Outside text in its
// lines (file names, what a package holds) shows as the script driver shows it: a byte that is not
// printable ASCII as \xNN, a long text cut.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dressup/scene_contract.h"
#include "platform/printable.h"
#include "platform/svg/parse.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: dollhouse-check PACKAGE...\n"
    "Checks each package (doll1.svg .. doll12.svg, menu.svg) against the nodes the game uses.\n";

std::string shown(std::string_view text) {
    return platform::printable(text, platform::kShownBytes);
}

// The menu's art is recognised by its file name or by its holder node.
bool is_menu(const fs::path& file, const platform::Node& root) {
    return file.filename() == "menu.svg" || root.child("screenHolder") != nullptr;
}

std::vector<std::string> problems_of(const fs::path& file, const std::string& bytes) {
    const platform::LoadResult package = platform::parse_package(bytes, file.stem().string());
    if (!package.ok()) return {package.error};
    if (is_menu(file, *package.root)) return dressup::check_menu(*package.root);
    if (package.info.profile == 0) return {"unknown profile: the root has no data-profile"};
    return dressup::check_scene(*package.root, package.info.profile);
}

// Reads the whole file; false when it is no readable regular file.
bool read_file(const fs::path& file, std::string& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return bool(in);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && (arg == "--help" || arg == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "dollhouse-check: unknown option " << shown(arg) << "\n" << kUsage;
            return 2;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    bool unreadable = false, problems = false;
    for (const auto& file : files) {
        const std::string name = shown(file.string());
        std::error_code ec;
        if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > platform::kMaxPackageBytes) {
            std::cout << name << ": package too large\n";  // not worth reading
            problems = true;
            continue;
        }
        try {
            std::string bytes;
            if (!read_file(file, bytes)) {
                std::cerr << name << ": cannot read\n";
                unreadable = true;
                continue;
            }
            for (const auto& line : problems_of(file, bytes)) {
                std::cout << name << ": " << shown(line) << "\n";
                problems = true;
            }
        } catch (const std::exception& e) {
            // Out of memory, say: this file goes unchecked, the others are still checked.
            std::cerr << name << ": cannot check: " << shown(e.what()) << "\n";
            unreadable = true;
        }
    }
    return unreadable ? 2 : problems ? 1 : 0;
}
