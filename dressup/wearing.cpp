// Wearing and removing items: the palette's item buttons, taps on worn items on the doll, the
// underwear rule and the reset. What the doll wears is the visibility of its nodes (under a shoe
// pair, the frame of the shoe clips); nothing else records it.
#include <string>

#include "dressup/screen.h"

namespace dressup {

using namespace families;

namespace {

struct HairPart {
    const char* layers[3];  // layered hair: colour, shading and highlight clips
    Family alternatives;    // swapped hair: the six alternatives
    const char* highlight;  // swapped hair: the highlight clip
};
constexpr HairPart kHair{{"body/hairs/hair_color", "body/hairs/hair_shades", "body/hairs/hair_hl"},
                         kHairAlternatives,
                         "body/hair_hl"};
constexpr HairPart kBangs{{"body/bangs/bang_color", "body/bangs/bang_shades", "body/bangs/bang_hl"},
                          kBangsAlternatives,
                          "body/bang_hl"};

}  // namespace

// ---- styles, shared with the shuffle's pickers ----

// Style n of the bangs or of the hair: frame n on its three layers (layered hair), or its n-th
// alternative shown with frame n on its highlight clip (swapped hair).
void DressUpScreen::part_style(bool bangs, int n) {
    const HairPart& part = bangs ? kBangs : kHair;
    if (layered()) {
        for (const char* layer : part.layers) frame(layer, n);
    } else {
        show_only(part.alternatives, n);
        frame(part.highlight, n);
    }
}

void DressUpScreen::bangs_style(int n) {
    part_style(true, n);
}
void DressUpScreen::hair_style(int n) {
    part_style(false, n);
}

// h1..h6 choose the bangs, h7..h12 the hair.
void DressUpScreen::h(int n) {
    if (n <= 6) {
        bangs_style(n);
    } else {
        hair_style(n - 6);
    }
}

void DressUpScreen::highlights(bool on) {
    for (const HairPart* part : {&kHair, &kBangs}) {
        at(layered() ? part->layers[2] : part->highlight).set_visible(on);
    }
}

void DressUpScreen::hair_2_ok(int) {
    highlights(true);
}
void DressUpScreen::hair_2_del(int) {
    highlights(false);
}

void DressUpScreen::eye_2_ok(int) {
    show("body/eyes/eyeshadow01");
    show("body/eyes/eyeshadow02");
}

void DressUpScreen::eye_2_del(int) {
    hide("body/eyes/eyeshadow01");
    hide("body/eyes/eyeshadow02");
}

// lips_1..lips_5: the teeth follow the lips.
void DressUpScreen::lips_(int n) {
    frame("body/lips", n);
    frame("body/teeth", n);
}

// ---- putting items on from the palette ----

void DressUpScreen::wear_exclusive(const Family& family, int n, std::string_view tint_target) {
    show_only(family, n);
    cl = ColourOffsets{};
    tint(tint_target);
}

void DressUpScreen::shoe_pair_frame(int n) {
    frame("body/shoesa", n);
    frame("body/shoesb", n);
}

void DressUpScreen::no_shoes() {
    if (shoe_pair()) {
        shoe_pair_frame(kNoShoes);
    } else {
        hide_all(kShoes);
    }
}

void DressUpScreen::dress_1_(int n) {
    wear_exclusive(kTops, n, kTops.item(n));
    hide("body/pant");
}

// Under a top the underwear goes; otherwise it shows.
void DressUpScreen::dress_2_(int n) {
    bool top_worn = false;
    for (int i = 1; i <= kTops.count; ++i) top_worn = top_worn || shown(kTops.item(i));
    at("body/pant").set_visible(!top_worn);
    wear_exclusive(kBottoms, n, kBottoms.item(n));
}

void DressUpScreen::dress_3_(int n) {
    wear_exclusive(kOnePieces, n, kOnePieces.item(n));
    hide("body/pant");
}

// One tint for the whole family.
void DressUpScreen::socks_(int n) {
    wear_exclusive(kSocks, n, "body/socks");
}

void DressUpScreen::shoes_(int n) {
    if (!shoe_pair()) {
        wear_exclusive(kShoes, n, "body/shoes");
        return;
    }
    shoe_pair_frame(n);
    cl = ColourOffsets{};
    tint("body/shoesa");
    tint("body/shoesb");
}

// Accessories add up and keep their own tints.
void DressUpScreen::accs_(int n) {
    show(kAccessories.item(n));
}

// ---- taking worn items off the doll ----

void DressUpScreen::dress_1_vis(int n) {
    hide(kTops.item(n));
    show("body/pant");
}

void DressUpScreen::dress_2_vis(int n) {
    hide(kBottoms.item(n));
}

void DressUpScreen::dress_3_vis(int n) {
    hide(kOnePieces.item(n));
    show("body/pant");
}

void DressUpScreen::shoes_vis(int n) {
    hide(kShoes.item(n));
}
void DressUpScreen::shoesa_vis(int) {
    shoe_pair_frame(kNoShoes);
}
void DressUpScreen::shoesb_vis(int) {
    shoe_pair_frame(kNoShoes);
}
void DressUpScreen::socks_vis(int n) {
    hide(kSocks.item(n));
}
void DressUpScreen::accs_vis(int n) {
    hide(kAccessories.item(n));
}

// ---- reset ----

void DressUpScreen::main_del(int) {
    del_1();
}

void DressUpScreen::take_off(bool socks) {
    hide_all(kTops);
    hide_all(kBottoms);
    hide_all(kOnePieces);
    no_shoes();
    if (socks) hide_all(kSocks);
    hide_all(kAccessories);
}

// Back to the underwear, swapped hair's first style and plain lips. Layered hair keeps its frames,
// and every tint but the lips' stays.
void DressUpScreen::del_1() {
    take_off(true);
    show("body/pant");
    if (!layered()) {
        part_style(false, 1);
        part_style(true, 1);
    }
    lips_(1);
    cl = ColourOffsets{};
    tint("body/lips");
}

// ---- what the window marks ----

namespace {

// A family of items worn by their visibility, and its palette thumbnails: prefix + n.
struct WornFamily {
    Family family;
    const char* thumbnails;
};
constexpr WornFamily kWornFamilies[] = {
    {kTops, "brder/dress_1_"}, {kBottoms, "brder/dress_2_"},  {kOnePieces, "brder/dress_3_"},
    {kSocks, "brder/socks_"},  {kAccessories, "brder/accs_"},
};

}  // namespace

void DressUpScreen::mark_worn(platform::MarkedControls& out) const {
    auto mark = [&](const std::string& thumbnail) {
        out.push_back({&at(thumbnail), platform::StateMark::chosen});
    };
    auto each = [&](const char* thumbnails, int count, auto worn) {
        for (int n = 1; n <= count; ++n) {
            if (worn(n)) mark(thumbnails + std::to_string(n));
        }
    };
    for (const WornFamily& f : kWornFamilies) {
        each(f.thumbnails, f.family.count, [&](int n) { return shown(f.family.item(n)); });
    }
    if (shoe_pair()) {
        const int shown_shoes = at("body/shoesa").frame();
        each("brder/shoes_", kShoeStyles, [&](int n) { return n == shown_shoes; });
    } else {
        each("brder/shoes_", kShoes.count, [&](int n) { return shown(kShoes.item(n)); });
    }
    // A style is the frame shown (layered hair) or the alternative shown (swapped hair).
    for (const auto& [part, thumbnails] :
         {std::pair{&kHair, "brder/hair0"}, {&kBangs, "brder/bang0"}}) {
        const HairPart& p = *part;
        const int frame_shown = layered() ? at(p.layers[0]).frame() : 0;
        each(thumbnails, p.alternatives.count,
             [&](int n) { return layered() ? n == frame_shown : shown(p.alternatives.item(n)); });
    }
    const int lips_shown = at("body/lips").frame();
    each("brder/lips0", 5, [&](int n) { return n == lips_shown; });
    // On or off: one of the pair is always in force.
    const bool highlights_on = at(layered() ? kHair.layers[2] : kHair.highlight).visible();
    mark(highlights_on ? "brder/hair_2_ok" : "brder/hair_2_del");
    mark(shown("body/eyes/eyeshadow01") ? "brder/eye_2_ok" : "brder/eye_2_del");
}

platform::MarkedControls DressUpScreen::marks() const {
    platform::MarkedControls out;
    mark_open_category(out);
    mark_worn(out);
    return out;
}

}  // namespace dressup
