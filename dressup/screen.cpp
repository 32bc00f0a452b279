// Start-up and wiring: binding the scene fields, putting a fresh screen into its profile's initial
// state, and connecting every control to its one tap handler from a table of data.
#include <cassert>

#include "dressup/screen.h"

namespace dressup {
namespace {

// "{}" in `pattern` replaced by n; patterns without "{}" stand for one control.
std::string expand(std::string_view pattern, int n) {
    std::string out(pattern);
    if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, std::to_string(n));
    return out;
}

Node& bound_child(Node& root, std::string_view name) {
    Node* n = root.child(name);
    assert(n && "the package checker guarantees the six scene fields");
    return *n;
}

// Runs f(row, n) for every control of the table that a screen of `profile` has.
template <typename F>
void each_control(const std::vector<Wiring>& table, const DollProfile& profile, F f) {
    for (const Wiring& row : table) {
        if (!model_applies(row.models, profile)) continue;
        for (int n = row.first; n <= row.last; ++n) f(row, n);
    }
}

// What a lookup returns when a checked package lacks a node after all: changes to it go nowhere.
Node& stray_node() {
    static Node stray;
    return stray;
}

}  // namespace

DressUpScreen::DressUpScreen(Node& root, const DollProfile& profile, platform::Platform& platform)
    : root_(root),
      profile_(profile),
      platform_(platform),
      body(bound_child(root, "body")),
      brder(bound_child(root, "brder")),
      btns(bound_child(root, "btns")),
      backs(bound_child(root, "backs")),
      _on(bound_child(root, "_on")),
      _stop(bound_child(root, "_stop")) {
    start_up();
}

DressUpScreen::~DressUpScreen() {
    // The subscriptions end with their members; the tap handlers would outlive us in the nodes.
    for (auto& weak : wired_) {
        if (auto node = weak.lock()) node->clear_tap_handler();
    }
}

// ---- scene access ----

Node& DressUpScreen::at(std::string_view path) const {
    Node* n = root_.find(path);
    assert(n && "a checked package has every node the logic asks for");
    return n ? *n : stray_node();
}

void DressUpScreen::show(std::string_view path) const {
    at(path).set_visible(true);
}
void DressUpScreen::hide(std::string_view path) const {
    at(path).set_visible(false);
}
bool DressUpScreen::shown(std::string_view path) const {
    return at(path).visible();
}

void DressUpScreen::hide_all(const Family& family) const {
    show_only(family, 0);
}

void DressUpScreen::show_only(const Family& family, int n) const {
    for (int i = 1; i <= family.count; ++i) at(family.item(i)).set_visible(i == n);
}

void DressUpScreen::frame(std::string_view path, int n) const {
    Node& clip = at(path);
    if (clip.is_clip()) clip.show_frame(n);
}

void DressUpScreen::tint(std::string_view path) const {
    tint(at(path));
}
void DressUpScreen::tint(Node& node) const {
    node.set_tint(cl);
}

// ---- start-up ----

// Controls are wired last, once the scene is in its initial state.
void DressUpScreen::start_up() {
    using namespace families;
    activate_sub_ = platform_.lifecycle.on_activate([this] { Activ(); });
    deactivate_sub_ = platform_.lifecycle.on_deactivate([this] { Deactiv(); });
    // The toggle shows sound on; the global volume is left alone.
    _on.set_visible(true);
    _stop.set_visible(false);
    frame("body/lips", 1);
    frame("body/teeth", 1);
    if (layered()) {
        for (const char* layer :
             {"body/hairs/hair_color", "body/hairs/hair_hl", "body/hairs/hair_shades",
              "body/bangs/bang_color", "body/bangs/bang_hl", "body/bangs/bang_shades"}) {
            frame(layer, 1);
        }
    } else {
        frame("body/hair_hl", 1);
        frame("body/bang_hl", 1);
    }
    // An untinted background from a fresh value: `cl` keeps whatever it holds.
    backs.set_tint(ColourOffsets{});
    // The edit view, not the photo view.
    hide("btns/for_back");
    hide("btns/photo");
    // HairStyle open, every other category closed.
    h2_inv();
    h1_v();
    eye1_inv();
    eye2_inv();
    lips_inv();
    dress1_inv();
    dress2_inv();
    dress3_inv();
    sh_inv();
    s_inv();
    a_inv();
    sk_inv();
    b_inv();
    if (!layered()) {
        show_only(kHairAlternatives, 1);
        show_only(kBangsAlternatives, 1);
    }
    const bool top_and_bottom = profile_.outfit == DefaultOutfit::TopAndBottom;
    show_only(kTops, top_and_bottom ? 1 : 0);
    show_only(kBottoms, top_and_bottom ? 1 : 0);
    show_only(kOnePieces, top_and_bottom ? 0 : 1);
    if (shoe_pair()) {
        shoe_pair_frame(1);
    } else {
        show_only(kShoes, 1);
    }
    hide_all(kSocks);
    show_only(kAccessories, profile_.default_accessory);
    // The underwear shows from the start, although clothes are worn.
    show("body/pant");
    btns.set_visible(true);
    brder.set_visible(true);
    wire_controls();
}

// ---- wiring ----

const std::vector<Wiring>& DressUpScreen::wiring_table() {
    using S = DressUpScreen;
    static const std::vector<Wiring> table = {
        // The toolbar's category buttons.
        {"btns/hair_1", 0, 0, "hair1", &S::hair1, 0, Wiring::Any},
        {"btns/hair_2", 0, 0, "hair2", &S::hair2, 0, Wiring::Any},
        {"btns/eye_1", 0, 0, "eye1", &S::eye1, 0, Wiring::Any},
        {"btns/eye_2", 0, 0, "eye2", &S::eye2, 0, Wiring::Any},
        {"btns/lips", 0, 0, "lips", &S::lips, 0, Wiring::Any},
        {"btns/dress_1", 0, 0, "dress1", &S::dress1, 0, Wiring::Any},
        {"btns/dress_2", 0, 0, "dress2", &S::dress2, 0, Wiring::Any},
        {"btns/dress_3", 0, 0, "dress3", &S::dress3, 0, Wiring::Any},
        {"btns/shoes", 0, 0, "shoes", &S::shoes, 0, Wiring::Any},
        {"btns/socks", 0, 0, "socks", &S::socks, 0, Wiring::Any},
        {"btns/accs", 0, 0, "accs", &S::accs, 0, Wiring::Any},
        {"btns/skins", 0, 0, "skins", &S::skins, 0, Wiring::Any},
        {"btns/backs", 0, 0, "bgd", &S::bgd, 0, Wiring::Any},
        // Palette item buttons.
        {"brder/bang0{}", 1, 6, "h{}", &S::h, 0, Wiring::Any},
        {"brder/hair0{}", 1, 6, "h{}", &S::h, 6, Wiring::Any},
        {"brder/hair_2_ok", 0, 0, "hair_2_ok", &S::hair_2_ok, 0, Wiring::Any},
        {"brder/hair_2_del", 0, 0, "hair_2_del", &S::hair_2_del, 0, Wiring::Any},
        {"brder/eye_2_ok", 0, 0, "eye_2_ok", &S::eye_2_ok, 0, Wiring::Any},
        {"brder/eye_2_del", 0, 0, "eye_2_del", &S::eye_2_del, 0, Wiring::Any},
        {"brder/lips0{}", 1, 5, "lips_{}", &S::lips_, 0, Wiring::Any},
        {"brder/dress_1_{}", 1, 6, "dress_1_{}", &S::dress_1_, 0, Wiring::Any},
        {"brder/dress_2_{}", 1, 6, "dress_2_{}", &S::dress_2_, 0, Wiring::Any},
        {"brder/dress_3_{}", 1, 6, "dress_3_{}", &S::dress_3_, 0, Wiring::Any},
        {"brder/shoes_{}", 1, 6, "shoes_{}", &S::shoes_, 0, Wiring::Any},
        {"brder/socks_{}", 1, 4, "socks_{}", &S::socks_, 0, Wiring::Any},
        {"brder/accs_{}", 1, 6, "accs_{}", &S::accs_, 0, Wiring::Any},
        // Worn items on the doll: a tap takes them off.
        {"body/tops/dress_{}", 1, 6, "dress_1_{}_vis", &S::dress_1_vis, 0, Wiring::Any},
        {"body/bottoms/dress_{}", 1, 6, "dress_2_{}_vis", &S::dress_2_vis, 0, Wiring::Any},
        {"body/dress_3/dress_{}", 1, 6, "dress_3_{}_vis", &S::dress_3_vis, 0, Wiring::Any},
        {"body/shoes/shoes_{}", 1, 6, "shoes_{}_vis", &S::shoes_vis, 0, Wiring::Set},
        {"body/shoesa", 0, 0, "shoesa_vis", &S::shoesa_vis, 0, Wiring::Pair},
        {"body/shoesb", 0, 0, "shoesb_vis", &S::shoesb_vis, 0, Wiring::Pair},
        {"body/socks/socks_{}", 1, 4, "socks_{}_vis", &S::socks_vis, 0, Wiring::Any},
        {"body/accs_{}", 1, 6, "accs_{}_vis", &S::accs_vis, 0, Wiring::Any},
        {"btns/del", 0, 0, "main_del", &S::main_del, 0, Wiring::Any},
        // Swatches.
        {"brder/c_{}", 1, 48, "c_{}", &S::c_, 0, Wiring::Any},
        // Shuffle, photo view, zoom and sound.
        {"btns/shuffle", 0, 0, "shuffle_", &S::shuffle_, 0, Wiring::Any},
        {"btns/ok", 0, 0, "forward", &S::forward, 0, Wiring::Any},
        {"btns/for_back", 0, 0, "back", &S::back, 0, Wiring::Any},
        {"btns/photo", 0, 0, "save", &S::save, 0, Wiring::Any},
        {"btns/minus", 0, 0, "minus", &S::minus, 0, Wiring::Any},
        {"btns/plus", 0, 0, "plus", &S::plus, 0, Wiring::Any},
        {"_on", 0, 0, "_on_", &S::_on_, 0, Wiring::Any},
        {"_stop", 0, 0, "_stop_", &S::_stop_, 0, Wiring::Any},
    };
    return table;
}

void DressUpScreen::wire_controls() {
    each_control(wiring_table(), profile_, [this](const Wiring& row, int n) {
        Node* control = root_.find(expand(row.control, n));
        assert(control && "a checked package has every control");
        if (!control) return;
        const Handler handler = row.handler;
        const int index = n + row.offset;
        control->on_tap([this, handler, index](Node&) { (this->*handler)(index); });
        wired_.push_back(control->weak_from_this());
    });
}

std::vector<std::pair<std::string, std::string>> DressUpScreen::wired_controls(
    const DollProfile& profile) {
    std::vector<std::pair<std::string, std::string>> out;
    each_control(wiring_table(), profile, [&](const Wiring& row, int n) {
        out.emplace_back(expand(row.control, n), expand(row.handler_name, n + row.offset));
    });
    return out;
}

}  // namespace dressup
