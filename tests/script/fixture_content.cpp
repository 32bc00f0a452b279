/*
 * Generates two SVG files as streamed text: a menu whose twelve button groups are placed by a
 * formula, and one doll package whose groups mirror the scene contract of the first profile. For
 * the doll, the flat contract is first indexed by parent path, then walked recursively from the
 * empty path, so each group encloses its descendants. A running count hands out the grid squares
 * during that walk, so the order of the contract decides where each square lands.
 */
#include "fixture_content.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "dressup/profile.h"
#include "dressup/scene_contract.h"

namespace script_test {

namespace {

// Leaves the svg tag open; each writer adds its own size attributes and closes it.
const char* kHeader =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"\n"
    "     xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n";

void write_menu(const std::filesystem::path& file) {
    std::ofstream svg(file);
    svg << kHeader << "     width=\"" << kStageWidth << "\" height=\"" << kStageHeight << "\">\n"
        << "  <g inkscape:label=\"screenHolder\"/>\n";
    // Counting from 1 puts doll1 at the top offset, y 10, and doll12 at 10 + 48 * 11 = 538, so its
    // lower edge at 578 still fits the stage.
    for (int n = 1; n <= 12; ++n) {
        svg << "  <g inkscape:label=\"doll" << n << "\" transform=\"translate(" << kDollButtonX
            << ' ' << kDollButtonTop + kDollButtonStep * (n - 1) << ")\"><rect width=\""
            << kDollButtonWidth << "\" height=\"" << kDollButtonHeight
            << "\" fill=\"#3366cc\"/></g>\n";
    }
    svg << "</svg>\n";
}

// The package as a tree of contract nodes, written depth first.
struct Tree {
    // The pointers refer into the contract, which must outlive the tree and not be resized while
    // it is in use.
    std::map<std::string, std::vector<const dressup::ContractNode*>> children;  // by parent path
    int squares = 0;

    std::string square() {
        // Each call takes the next cell, twenty to a row: square 23 lands at x 70, y 30.
        const int i = squares++;
        std::ostringstream r;
        r << "<rect x=\"" << 10 + (i % 20) * 20 << "\" y=\"" << 10 + (i / 20) * 20
          << "\" width=\"16\" height=\"16\" fill=\"#884422\"/>";
        return r.str();
    }

    void write(std::ostream& svg, const std::string& parent, int depth) {
        // Looking up a leaf's path in the recursion inserts an empty entry, but std::map never
        // moves its existing values, so the vector being walked here stays valid.
        for (const dressup::ContractNode* node : children[parent]) {
            const std::string indent(2 * depth, ' ');
            // For a top-level path rfind gives npos, and npos + 1 wraps to 0, which keeps the
            // whole path as the name.
            const std::string name = node->path.substr(node->path.rfind('/') + 1);
            svg << indent << "<g inkscape:label=\"" << name << '"';
            if (node->path == "body") svg << " transform=\"translate(0 300)\"";
            if (!node->frames.empty()) svg << " data-clip=\"\"";
            svg << ">\n";
            if (!node->frames.empty()) {
                // Taken once before the loop, so the frames of a clip share one cell and the clip
                // advances the count by one. Frame 100 is written as an empty group.
                const std::string art = square();
                for (int f : node->frames) {
                    svg << indent << "  <g data-frame=\"" << f << "\">" << (f == 100 ? "" : art)
                        << "</g>\n";
                }
            } else if (node->kind == dressup::NodeKind::Button ||
                       node->kind == dressup::NodeKind::Tapped) {
                svg << indent << "  " << square() << '\n';
            }
            write(svg, node->path, depth + 1);
            svg << indent << "</g>\n";
        }
    }
};

void write_doll(const std::filesystem::path& file, const dressup::DollProfile& profile) {
    const auto contract = dressup::scene_contract(profile);
    Tree tree;
    // Must bind by reference: the address of a loop copy would dangle.
    for (const auto& node : contract) {
        const size_t slash = node.path.rfind('/');
        // A path without a slash is filed under the empty string, where the walk starts; "a/b" is
        // filed under "a". A node is written only if its parent is in the contract too.
        tree.children[slash == std::string::npos ? "" : node.path.substr(0, slash)].push_back(
            &node);
    }
    std::ofstream svg(file);
    svg << kHeader << "     width=\"900\" height=\"600\" data-profile=\"" << profile.number
        << "\">\n";
    tree.write(svg, "", 1);
    svg << "</svg>\n";
}

}  // namespace

void write_fixture_content(const std::filesystem::path& dir) {
    write_menu(dir / "menu.svg");
    write_doll(dir / "doll10.svg", dressup::kProfiles[0]);
}

}  // namespace script_test
