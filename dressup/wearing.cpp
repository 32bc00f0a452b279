// Wearing and removing items: the palette's item buttons, taps on worn items on the doll, the
// underwear rule and the reset. What the doll wears is the visibility of its nodes (under a shoe
// pair, the frame of the shoe clips); nothing else records it.
#include <string>

#include "dressup/screen.h"

namespace dressup {
namespace {

constexpr int kNoShoes = 100;  // the shoe-pair frame that shows no shoes

struct HairPart {
    const char* layers[3];     // layered hair: colour, shading and highlight clips
    const char* alternatives;  // swapped hair: prefix of the six alternatives
    const char* highlight;     // swapped hair: the highlight clip
};
constexpr HairPart kHair{{"body/hairs/hair_color", "body/hairs/hair_shades", "body/hairs/hair_hl"},
                         "body/hair/hair_",
                         "body/hair_hl"};
constexpr HairPart kBangs{{"body/bangs/bang_color", "body/bangs/bang_shades", "body/bangs/bang_hl"},
                          "body/bang/hair_",
                          "body/bang_hl"};

std::string item(std::string_view prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}

}  // namespace

// ---- styles, shared with the shuffle's pickers ----

// Style n of the bangs or of the hair: frame n on its three layers (layered hair), or its n-th
// alternative shown with frame n on its highlight clip (swapped hair).
void DressUpScreen::part_style(bool bangs, int n) {
    const HairPart& part = bangs ? kBangs : kHair;
    if (layered()) {
        for (const char* layer : part.layers) frame(layer, n);
    } else {
        show_only(part.alternatives, n, 1, 6);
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

void DressUpScreen::wear_exclusive(std::string_view prefix, int n, int count,
                                   std::string_view tint_target) {
    show_only(prefix, n, 1, count);
    cl = ColourOffsets{};
    tint(tint_target);
}

void DressUpScreen::shoe_pair_frame(int n) {
    frame("body/shoesa", n);
    frame("body/shoesb", n);
}

// dress_1_1..dress_1_6: wear top n.
void DressUpScreen::dress_1_(int n) {
    wear_exclusive("body/tops/dress_", n, 6, item("body/tops/dress_", n));
    hide("body/pant");
}

// dress_2_1..dress_2_6: wear bottom n. Under a top the underwear goes; otherwise it shows.
void DressUpScreen::dress_2_(int n) {
    bool top_worn = false;
    for (int i = 1; i <= 6; ++i) top_worn = top_worn || shown(item("body/tops/dress_", i));
    at("body/pant").set_visible(!top_worn);
    wear_exclusive("body/bottoms/dress_", n, 6, item("body/bottoms/dress_", n));
}

// dress_3_1..dress_3_6: wear one-piece n.
void DressUpScreen::dress_3_(int n) {
    wear_exclusive("body/dress_3/dress_", n, 6, item("body/dress_3/dress_", n));
    hide("body/pant");
}

// socks_1..socks_4: one tint for the whole family.
void DressUpScreen::socks_(int n) {
    wear_exclusive("body/socks/socks_", n, 4, "body/socks");
}

// shoes_1..shoes_6
void DressUpScreen::shoes_(int n) {
    if (!shoe_pair()) {
        wear_exclusive("body/shoes/shoes_", n, 6, "body/shoes");
        return;
    }
    shoe_pair_frame(n);
    cl = ColourOffsets{};
    tint("body/shoesa");
    tint("body/shoesb");
}

// accs_1..accs_6: accessories add up and keep their own tints.
void DressUpScreen::accs_(int n) {
    show(item("body/accs_", n));
}

// ---- taking worn items off the doll ----

void DressUpScreen::dress_1_vis(int n) {
    hide(item("body/tops/dress_", n));
    show("body/pant");
}

void DressUpScreen::dress_2_vis(int n) {
    hide(item("body/bottoms/dress_", n));
}

void DressUpScreen::dress_3_vis(int n) {
    hide(item("body/dress_3/dress_", n));
    show("body/pant");
}

void DressUpScreen::shoes_vis(int n) {
    hide(item("body/shoes/shoes_", n));
}
void DressUpScreen::shoesa_vis(int) {
    shoe_pair_frame(kNoShoes);
}
void DressUpScreen::shoesb_vis(int) {
    shoe_pair_frame(kNoShoes);
}
void DressUpScreen::socks_vis(int n) {
    hide(item("body/socks/socks_", n));
}
void DressUpScreen::accs_vis(int n) {
    hide(item("body/accs_", n));
}

// ---- reset ----

void DressUpScreen::main_del(int) {
    del_1();
}

void DressUpScreen::del_1() {
    // 1. No clothes.
    hide_range("body/tops/dress_", 1, 6);
    hide_range("body/bottoms/dress_", 1, 6);
    hide_range("body/dress_3/dress_", 1, 6);
    // 2. No shoes.
    if (shoe_pair()) {
        shoe_pair_frame(kNoShoes);
    } else {
        hide_range("body/shoes/shoes_", 1, 6);
    }
    // 3-4. No socks, no accessories.
    hide_range("body/socks/socks_", 1, 4);
    hide_range("body/accs_", 1, 6);
    // 5. Only the underwear.
    show("body/pant");
    // 6. Swapped hair goes back to style 1; layered hair keeps its frames.
    if (!layered()) {
        show_only("body/hair/hair_", 1, 1, 6);
        show_only("body/bang/hair_", 1, 1, 6);
        frame("body/hair_hl", 1);
        frame("body/bang_hl", 1);
    }
    // 7. Lip style 1.
    lips_(1);
    // 8. Untinted lips.
    cl = ColourOffsets{};
    tint("body/lips");
}

}  // namespace dressup
