// Colour swatches and colouring: a swatch tap writes its offsets into `cl`, then `game` tints
// whatever the open category targets.
#include <array>

#include "dressup/screen.h"

namespace dressup {

namespace {

// The 48 swatches, `c_1` to `c_48`: each row is that handler's red, green and blue offsets.
// Offsets, not colours: they shift the art under them. Swatch 1 darkens towards black.
struct Swatch {
    const char* handler;
    ColourOffsets offsets;
};

constexpr Swatch kSwatches[] = {
    {"c_1", {-180, -180, -180}}, {"c_2", {150, 150, 150}},  {"c_3", {225, 225, 225}},
    {"c_4", {139, 0, 0}},        {"c_5", {220, 20, 60}},    {"c_6", {250, 128, 114}},
    {"c_7", {255, 182, 193}},    {"c_8", {255, 105, 180}},  {"c_9", {255, 20, 147}},
    {"c_10", {199, 21, 133}},    {"c_11", {255, 165, 0}},   {"c_12", {255, 69, 0}},
    {"c_13", {220, 250, 0}},     {"c_14", {173, 255, 47}},  {"c_15", {0, 139, 139}},
    {"c_16", {0, 255, 255}},     {"c_17", {127, 255, 212}}, {"c_18", {70, 130, 180}},
    {"c_19", {0, 191, 255}},     {"c_20", {0, 0, 255}},     {"c_21", {0, 0, 128}},
    {"c_22", {255, 0, 0}},       {"c_23", {162, 162, 208}}, {"c_24", {152, 255, 152}},
    {"c_25", {135, 206, 235}},   {"c_26", {170, 240, 209}}, {"c_27", {255, 215, 0}},
    {"c_28", {200, 100, 180}},   {"c_29", {205, 0, 255}},   {"c_30", {100, 50, 100}},
    {"c_31", {220, 76, 138}},    {"c_32", {221, 160, 221}}, {"c_33", {238, 130, 238}},
    {"c_34", {255, 0, 255}},     {"c_35", {147, 112, 219}}, {"c_36", {138, 43, 226}},
    {"c_37", {139, 0, 139}},     {"c_38", {0, 255, 0}},     {"c_39", {50, 205, 50}},
    {"c_40", {0, 250, 154}},     {"c_41", {240, 200, 185}}, {"c_42", {225, 170, 140}},
    {"c_43", {230, 150, 100}},   {"c_44", {180, 100, 30}},  {"c_45", {130, 70, 30}},
    {"c_46", {188, 143, 143}},   {"c_47", {190, 190, 190}}, {"c_48", {64, 220, 208}},
};
static_assert(std::size(kSwatches) == 48);

// How a category's row reaches its targets.
enum class Reach {
    Always,       // tint every target
    MadeVisible,  // show every target, then tint them all
    EachWorn,     // tint only the targets that are shown (worn), in order
};

// Which profile model picks between a row's two target lists.
enum class Model { None, Hair, Shoes };

using Paths = std::array<const char*, 6>;  // unused slots stay null

// One category of the palette: `game` tests `marker`, and the first visible one wins.
// `targets` serve LayeredHair / ShoeSet (and every profile when `model` is None); `other`
// serves SwappedHair / ShoePair.
struct ColourRow {
    const char* marker;
    const char* category;
    Reach reach;
    Model model;
    Paths targets;
    Paths other;
};

// In priority order: the toolbar's category order, except that EyeColour is tested after
// Accessories, so a stray eye marker never steals a colour meant for another category.
constexpr ColourRow kColourRows[] = {
    {"brder/hair01",
     "HairStyle",
     Reach::Always,
     Model::Hair,
     {"body/hairs/hair_color", "body/bangs/bang_color"},
     {"body/hair", "body/bang"}},
    {"brder/hair_2_ok",
     "Highlight",
     Reach::MadeVisible,
     Model::Hair,
     {"body/hairs/hair_hl", "body/bangs/bang_hl"},
     {"body/hair_hl", "body/bang_hl"}},
    {"brder/eye_2_ok",
     "Eyeshadow",
     Reach::MadeVisible,
     Model::None,
     {"body/eyes/eyeshadow01", "body/eyes/eyeshadow02"},
     {}},
    {"brder/lips01", "Lips", Reach::Always, Model::None, {"body/lips"}, {}},
    {"brder/dress_1_1",
     "Tops",
     Reach::EachWorn,
     Model::None,
     {"body/tops/dress_1", "body/tops/dress_2", "body/tops/dress_3", "body/tops/dress_4",
      "body/tops/dress_5", "body/tops/dress_6"},
     {}},
    {"brder/dress_2_1",
     "Bottoms",
     Reach::EachWorn,
     Model::None,
     {"body/bottoms/dress_1", "body/bottoms/dress_2", "body/bottoms/dress_3",
      "body/bottoms/dress_4", "body/bottoms/dress_5", "body/bottoms/dress_6"},
     {}},
    {"brder/dress_3_1",
     "OnePieces",
     Reach::EachWorn,
     Model::None,
     {"body/dress_3/dress_1", "body/dress_3/dress_2", "body/dress_3/dress_3",
      "body/dress_3/dress_4", "body/dress_3/dress_5", "body/dress_3/dress_6"},
     {}},
    // The shoe containers take the colour even with no shoes worn.
    {"brder/shoes_1",
     "Shoes",
     Reach::Always,
     Model::Shoes,
     {"body/shoes"},
     {"body/shoesa", "body/shoesb"}},
    {"brder/socks_1", "Socks", Reach::Always, Model::None, {"body/socks"}, {}},
    {"brder/accs_1",
     "Accessories",
     Reach::EachWorn,
     Model::None,
     {"body/accs_1", "body/accs_2", "body/accs_3", "body/accs_4", "body/accs_5", "body/accs_6"},
     {}},
    {"brder/eye_1",
     "EyeColour",
     Reach::Always,
     Model::None,
     {"body/eyes/eye01", "body/eyes/eye02"},
     {}},
    {"brder/body", "Skin", Reach::Always, Model::None, {"body/body", "body/head"}, {}},
    {"brder/bg", "Background", Reach::Always, Model::None, {"backs"}, {}},
};

}  // namespace

// c_1 .. c_48
void DressUpScreen::c_(int n) {
    const ColourOffsets& row = kSwatches[n - 1].offsets;
    cl.red = row.red;
    cl.green = row.green;
    cl.blue = row.blue;
    game();
}

void DressUpScreen::game() {
    for (const ColourRow& row : kColourRows) {
        if (!shown(row.marker)) continue;
        const bool other =
            (row.model == Model::Hair && !layered()) || (row.model == Model::Shoes && shoe_pair());
        const Paths& targets = other ? row.other : row.targets;
        if (row.reach == Reach::MadeVisible) {
            for (const char* path : targets) {
                if (path) show(path);
            }
        }
        for (const char* path : targets) {
            if (!path) continue;
            if (row.reach == Reach::EachWorn && !shown(path)) continue;
            tint(path);
        }
        return;  // only the first visible marker counts
    }
}

}  // namespace dressup
