/*
 * Builds the list of nodes a package must hold and walks a node tree against it, turning each
 * mismatch into a line of text. The contract functions fill a ContractList in a fixed order, which
 * is also the order in which problems come out. check_nodes then resolves each path step by step
 * from the root, and check_scene and check_menu join the two halves. Nothing is kept between
 * calls, and the tree is only read.
 */
#include "dressup/scene_contract.h"

#include "dressup/families.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace dressup {
namespace {

// These two vectors are built during static initialisation, so a contract must not be requested
// from another file's static initialiser: the lists could still be empty then.
const std::vector<int> kLipFrames = {1, 2, 3, 4, 5};
const std::vector<int> kStyleFrames = {1, 2, 3, 4, 5, 6};

std::vector<int> shoe_pair_frames() {
    std::vector<int> frames;
    for (int n = 1; n <= families::kShoeStyles; ++n) frames.push_back(n);
    frames.push_back(families::kNoShoes);
    return frames;
}

struct ContractList {
    std::vector<ContractNode> nodes;

    // check_nodes goes by `frames`, not by `kind`: a Clip added without frames would be checked
    // for existence only.
    void add(std::string path, NodeKind kind, const std::vector<int>& frames = {}) {
        nodes.push_back({std::move(path), kind, frames});
    }
    // prefix + n for n in first..last ("brder/hair0" gives hair01..hair06).
    void family(const std::string& prefix, int first, int last, NodeKind kind) {
        // The number is appended without padding, so a prefix ending in 0 suits one-digit runs
        // only: n = 10 would give hair010. A `first` above `last` adds nothing.
        for (int n = first; n <= last; ++n) add(prefix + std::to_string(n), kind);
    }
    // Paths come from Family::item, as they do in show_only, so a larger count in families.h
    // extends the contract too.
    void family(const Family& f, NodeKind kind) {
        for (int n = 1; n <= f.count; ++n) add(f.item(n), kind);
    }
};

void add_doll(ContractList& c) {
    using enum NodeKind;
    c.add("body/body", Node);
    c.add("body/head", Node);
    c.add("body/eyes", Node);
    for (const char* eye : {"eye01", "eye02", "eyeshadow01", "eyeshadow02"}) {
        c.add(std::string("body/eyes/") + eye, Node);
    }
    c.add("body/eyebrows", Node);
    c.add("body/lips", Clip, kLipFrames);
    c.add("body/teeth", Clip, kLipFrames);
    c.add("body/pant", Node);
    c.add("body/pant_1", Node);
    c.add("body/tops", Node);
    c.family(families::kTops, Tapped);
    c.add("body/bottoms", Node);
    c.family(families::kBottoms, Tapped);
    c.add("body/dress_3", Node);
    c.family(families::kOnePieces, Tapped);
    c.add("body/socks", Node);
    c.family(families::kSocks, Tapped);
    // Accessories hang directly under body, so they have no group node to list first.
    c.family(families::kAccessories, Tapped);
}

void add_hair_and_shoes(ContractList& c, const DollProfile& profile) {
    using enum NodeKind;
    if (profile.hair == HairModel::LayeredHair) {
        c.add("body/hairs", Node);
        for (const char* layer : {"hair_color", "hair_shades", "hair_hl"}) {
            c.add(std::string("body/hairs/") + layer, Clip, kStyleFrames);
        }
        c.add("body/bangs", Node);
        for (const char* layer : {"bang_color", "bang_shades", "bang_hl"}) {
            c.add(std::string("body/bangs/") + layer, Clip, kStyleFrames);
        }
    } else {
        c.add("body/hair", Node);
        c.family(families::kHairAlternatives, Node);
        c.add("body/bang", Node);
        c.family(families::kBangsAlternatives, Node);
        c.add("body/hair_hl", Clip, kStyleFrames);
        c.add("body/bang_hl", Clip, kStyleFrames);
    }
    if (profile.shoes == ShoeModel::ShoeSet) {
        c.add("body/shoes", Node);
        c.family(families::kShoes, Tapped);
    } else {
        // Tapped with frames: the frame list alone makes check_nodes demand a clip here.
        c.add("body/shoesa", Tapped, shoe_pair_frames());
        c.add("body/shoesb", Tapped, shoe_pair_frames());
    }
}

// The button runs repeat the ranges of the wiring table in screen.cpp. A control wired there but
// absent here could pass the check and then fail the assert in wire_controls.
void add_palette(ContractList& c) {
    using enum NodeKind;
    c.family("brder/hair0", 1, 6, Button);
    c.family("brder/bang0", 1, 6, Button);
    c.add("brder/hair_2_ok", Button);
    c.add("brder/hair_2_del", Button);
    c.add("brder/eye_1", Node);
    c.add("brder/eye_2_ok", Button);
    c.add("brder/eye_2_del", Button);
    c.family("brder/lips0", 1, 5, Button);
    c.family("brder/dress_1_", 1, 6, Button);
    c.family("brder/dress_2_", 1, 6, Button);
    c.family("brder/dress_3_", 1, 6, Button);
    c.family("brder/shoes_", 1, 6, Button);
    c.family("brder/socks_", 1, 4, Button);
    c.family("brder/accs_", 1, 6, Button);
    c.add("brder/body", Node);
    c.add("brder/bg", Node);
    c.family("brder/c_", 1, 48, Button);
}

// The eighteen buttons that the photo view hides, plus for_back and photo, which it shows.
void add_toolbar(ContractList& c) {
    for (const char* b : {"hair_1",  "hair_2", "eye_1",    "eye_2", "lips",  "dress_1", "dress_2",
                          "dress_3", "shoes",  "socks",    "accs",  "skins", "backs",   "del",
                          "shuffle", "ok",     "for_back", "photo", "minus", "plus"}) {
        c.add(std::string("btns/") + b, NodeKind::Button);
    }
}

// Counts direct children only. A count is needed because a lookup by name alone would not reveal a
// duplicate.
size_t count_named(const platform::Node& parent, std::string_view name) {
    auto kids = parent.named_children();
    return std::count_if(kids.begin(), kids.end(),
                         [&](const platform::Node* k) { return k->name() == name; });
}

}  // namespace

std::vector<ContractNode> scene_contract(const DollProfile& profile) {
    ContractList c;
    using enum NodeKind;
    c.add("body", Node);
    c.add("brder", Node);
    c.add("btns", Node);
    c.add("backs", Node);
    c.add("_on", Button);
    c.add("_stop", Button);
    add_doll(c);
    add_hair_and_shoes(c, profile);
    add_palette(c);
    add_toolbar(c);
    // A member of a local is not moved implicitly on return; without std::move the whole list
    // would be copied.
    return std::move(c.nodes);
}

std::vector<ContractNode> menu_contract() {
    ContractList c;
    c.add("screenHolder", NodeKind::Node);
    c.family("doll", 1, 12, NodeKind::Button);
    return std::move(c.nodes);
}

std::vector<std::string> check_nodes(const platform::Node& root,
                                     const std::vector<ContractNode>& contract) {
    std::vector<std::string> problems;
    // The transparent comparator lets `contains` take a string_view without building a string.
    std::set<std::string, std::less<>> broken;  // paths already reported missing or doubled
    for (const ContractNode& want : contract) {
        const platform::Node* node = &root;
        const std::string_view path = want.path;
        // For "body/eyes/eye01" the rounds give prefix "body", then "body/eyes", then the full
        // path, with steps "body", "eyes" and "eye01".
        for (size_t start = 0; node;) {
            const size_t slash = path.find('/', start);
            const std::string_view prefix = path.substr(0, slash);
            const std::string_view step = prefix.substr(start);
            // A prefix already in `broken` counts as 0 without a lookup. The emplace below then
            // fails, so a missing "body" yields one line, not one for each path under it.
            const size_t count = broken.contains(prefix) ? 0 : count_named(*node, step);
            if (count != 1) {
                if (broken.emplace(prefix).second) {
                    problems.push_back(std::string(prefix) +
                                       (count == 0 ? ": missing" : ": name used twice"));
                }
                node = nullptr;
                break;
            }
            node = node->child(step);
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        if (!node || want.frames.empty()) continue;
        if (!node->is_clip()) {
            problems.push_back(want.path + ": not a clip");
            continue;
        }
        const auto have = node->frame_numbers();
        // Each absent frame gets its own line, and extra frames are accepted: lips with frames 1,
        // 2, 4 and 9 report 3 and 5.
        for (int f : want.frames) {
            if (std::find(have.begin(), have.end(), f) == have.end()) {
                problems.push_back(want.path + ": missing frame " + std::to_string(f));
            }
        }
    }
    return problems;
}

std::vector<std::string> check_scene(const platform::Node& root, int profile_number) {
    const DollProfile* profile = profile_by_number(profile_number);
    // An unknown number has no contract, so this is the sole line returned and the tree is not
    // examined.
    if (!profile) return {"unknown profile " + std::to_string(profile_number)};
    return check_nodes(root, scene_contract(*profile));
}

std::vector<std::string> check_menu(const platform::Node& root) {
    return check_nodes(root, menu_contract());
}

}  // namespace dressup
